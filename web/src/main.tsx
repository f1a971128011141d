import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import { MainWindow } from './windows/MainWindow';
import './index.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <MainWindow />
    </StrictMode>,
  );
}

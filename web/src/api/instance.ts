// The page's one client, on the desktop shell's transport.

import { createClient } from './client';
import { shellTransport } from './shellTransport';

export const client = createClient(shellTransport());

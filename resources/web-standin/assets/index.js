// The page that stands in for the web interface until it is built: it shows which window
// it runs in and the program's version, through the shell's bridge.
const shell = window.__TAMSEL_SHELL__;
const root = document.getElementById('root');

const card = document.createElement('main');
const title = document.createElement('h1');
title.textContent = 'Tamsel';
const line = document.createElement('p');
line.textContent = 'Your notes stay plain Markdown files in your vault. The full interface arrives with the next builds.';
const status = document.createElement('p');
status.className = 'status';
status.id = 'status';
status.textContent = shell ? `Window “${shell.label}”` : 'Not running inside Tamsel';
card.append(title, line, status);
root.append(card);

if (shell) {
  shell.invoke('plugin:app|version').then(
    (version) => { status.textContent = `Window “${shell.label}” · version ${version}`; },
    () => {},
  );
}

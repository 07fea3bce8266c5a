// A classic file in a sub-folder: its import() resolves against its own URL.
settle('file', import('./mod.js'));

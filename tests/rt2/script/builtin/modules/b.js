import { a, v, fa } from './a.js';
export let b = 'B';
var seen;
try { seen = a; } catch (e) { seen = e.name; }
export const early = 'early: a=' + seen + ' v=' + v + ' fa=' + fa();
export function readA() { return 'later: a=' + a; }

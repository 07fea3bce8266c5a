import { b, readA, early } from './b.js';
export let a = 'A';
export var v = 'V';
export function fa() { return 'fa'; }
log.push('a ran: b=' + b + ' ' + readA() + ' ' + early);

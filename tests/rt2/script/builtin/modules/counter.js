export let count = 0;
export function inc() { count++; }
export const fixed = 'fixed';
export default function () { return 'anonymous'; }

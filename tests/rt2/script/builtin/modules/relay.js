export { count as current, inc } from './counter.js';
import { count } from './counter.js';
export { count as imported };

import { count, inc, fixed } from './counter.js';
import anonymous from './counter.js';
import * as counter from './counter.js';
import { current, imported, inc as incAgain } from './relay.js';
import './a.js';

let __vesko_default = 'own default', $vesko_default = 'own hidden';
const __vesko_meta = 'own meta', __vesko_import = 'own import', __vesko_export = 'own export';

log.push('before: ' + count + ' ' + counter.count + ' ' + current + ' ' + imported);
inc();
incAgain();
log.push('after: ' + count + ' ' + counter.count + ' ' + current + ' ' + imported + ' ' + fixed);
log.push('default: ' + anonymous.name + ' ' + anonymous());
try { count = 10; log.push('assigned'); } catch (e) { log.push('assign: ' + e.name); }
log.push('own names: ' + [__vesko_default, $vesko_default, __vesko_meta, __vesko_import, __vesko_export].join());
log.push('meta: ' + import.meta.url.slice(-8) + ' this: ' + typeof this);
import('./counter.js').then(function (again) {
    log.push('dynamic: ' + (again === counter) + ' ' + again.count);
    done();
});

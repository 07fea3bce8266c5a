function facts() {
  var r = {};
  r.isolated = self.crossOriginIsolated;
  r.typeofSAB = typeof SharedArrayBuffer;
  r.inGlobal = 'SharedArrayBuffer' in self;
  try { var m = new WebAssembly.Memory({initial:1, maximum:2, shared:true}); r.sharedMemory = 'ok'; r.bufferCtor = m.buffer.constructor.name; r.frozen = Object.isFrozen(m.buffer); r.tag = Object.prototype.toString.call(m.buffer); } catch (e) { r.sharedMemory = e.name + ': ' + e.message; }
  try { var c = new Int32Array(new WebAssembly.Memory({initial:1, maximum:1, shared:true}).buffer); r.wait = Atomics.wait(c, 0, 1, 0); } catch (e) { r.wait = e.name + ': ' + e.message; }
  r.waitAsync = typeof Atomics.waitAsync;
  return r;
}

importScripts('probe.js');
onmessage = function (e) {
  var r = { facts: facts(), gotModule: e.data.mod instanceof WebAssembly.Module };
  if (e.data.mem) { new Int32Array(e.data.mem.buffer)[3] = 42; r.gotMemory = e.data.mem.buffer.byteLength; }
  postMessage(r);
};
onmessageerror = function () { postMessage({ messageerror: true }); };

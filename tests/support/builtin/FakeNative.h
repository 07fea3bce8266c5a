#pragma once

namespace vesko::test {

// JavaScript that gives vesko_native small stand-ins of the native functions the built-in scripts
// call, so that the scripts can run in a bare script engine. What the scripts pass is recorded on
// vesko_native.fake; tests replace single functions where they need other answers.
//
// - fake.tick(ms): the native timer table's frame tick (timers merged, counted down, fired once
//   per tick, one-shots removed), then nothing else; fake.frame(ms) runs a whole frame as the
//   runtime orders it: tickPendingReject, onTick(ms), then the timer tick.
// - fake.logs: [level, text] of vesko_native.log; fake.hostCalls: texts of sendInfoToPlugin;
//   fake.uncaught: [promise, error] of uncaughtPromise; fake.reloads: urls of reload.
// - fake.DomNode, fake.HTMLElement, fake.HTMLCanvasElement: constructors with the native classes'
//   prototype chain, published under the class names; createCanvas makes fake canvases, getContext
//   records its calls in fake.contexts, and a WebGL context counts drawToDrawingBuffer in
//   fake.presented.
extern const char* const kFakeNativeScript;

} // namespace vesko::test

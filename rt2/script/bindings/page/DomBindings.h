#pragma once

#include <JavaScriptCore/JavaScript.h>

namespace vesko {

// The script classes of the page's document and its nodes: DomParser (whose one live object
// stands for the document), Node, Text, HTMLElement, HTMLAnchorElement, HTMLCanvasElement,
// HTMLVideoElement, HTMLInputElement, HTMLTextAreaElement and HTMLScriptElement. Scripts cannot
// construct any of them ("TypeError: function is not a constructor").
void registerDomParserBinding(JSContextRef context, JSObjectRef target);
// The node classes, parents first.
void registerDomNodeBindings(JSContextRef context, JSObjectRef target);
// Adds both to the engine's start (page parser and DOM node slots).
void addDomBindingHooks();

JSClassRef domParserClass();
JSClassRef nodeClass();

} // namespace vesko

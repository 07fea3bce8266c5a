#pragma once

#include <JavaScriptCore/JSStringRef.h>

namespace vesko {

// Property names the runtime uses over and over, made once per process and addressed by index
// (a ScriptValue of type InternedName carries such an index).
enum InternedName : int {
    NameEmpty = 0,
    NameName,
    NamePrototype,
    NameLength,
    NameType,
    NameSize,
    NameIndex,
    NameX,
    NameY,
    NameWidth,
    NameHeight,
    NameLeft,
    NameRight,
    NameTop,
    NameBottom,
    NameRangeMin,
    NameRangeMax,
    NamePrecision,
    NameOnOpen,
    NameOnSuccess,
    NameOnError,
    NameOnMsg,
    NameOnClose,
    InternedNameCount,
};

// Makes the table on first use; later calls do nothing.
void makeInternedNames();
// The engine string of `index`, or the empty name for an index out of range.
JSStringRef internedName(int index);
const char* internedNameText(int index);

} // namespace vesko

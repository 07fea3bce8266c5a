/*
 * Builds one engine string per InternedName on first use and hands it out by index. The UTF-8
 * texts can be read without creating anything, and any index outside the table falls back to entry
 * 0.
 */
#include "rt2/script/InternedNames.h"

namespace vesko {

namespace {

constexpr const char* kTexts[InternedNameCount] = {
    "",
    "name",
    "prototype",
    "length",
    "type",
    "size",
    "index",
    "x",
    "y",
    "width",
    "height",
    "left",
    "right",
    "top",
    "bottom",
    "rangeMin",
    "rangeMax",
    "precision",
    "onOpen",
    "onSuccess",
    "onError",
    "onMsg",
    "onClose",
};

JSStringRef g_names[InternedNameCount];

} // namespace

void makeInternedNames()
{
    // Entry 0 is filled first, so a non-null entry 0 marks the table as made.
    if (g_names[0])
        return;
    for (int i = 0; i < InternedNameCount; ++i)
        g_names[i] = JSStringCreateWithUTF8CString(kTexts[i]);
}

JSStringRef internedName(int index)
{
    makeInternedNames();
    if (index < 0 || index >= InternedNameCount)
        index = NameEmpty;
    return g_names[index];
}

const char* internedNameText(int index)
{
    if (index < 0 || index >= InternedNameCount)
        return kTexts[NameEmpty];
    return kTexts[index];
}

} // namespace vesko

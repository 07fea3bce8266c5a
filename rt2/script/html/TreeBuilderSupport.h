/*
 * Holds the fixed tag sets, enums and small predicates that the tree builder's insertion modes
 * share. Each TagSet is a bitset indexed by tag id, built once from a list and only read
 * afterward, so a membership test is one bit lookup. The node predicates combine namespace and tag
 * checks, so an HTML tag set never matches an SVG or MathML element that has the same tag id. The
 * enums Scope and TableContext name the variants that scope checks and stack clearing take. The
 * text helpers test the HTML white space characters and advance a SourcePosition over text that
 * has been consumed.
 */
#pragma once

// Shared pieces of tree construction: tag sets, scopes and small text helpers. Internal to
// the tree builder's source files.

#include <bitset>
#include <initializer_list>
#include <string_view>

#include "rt2/script/html/AsciiCase.h"
#include "rt2/script/html/Node.h"
#include "rt2/script/html/Token.h"

namespace vesko::html::tree {

// One bit per tag id from zero through GUMBO_TAG_LAST; adding a tag twice leaves the set
// unchanged.
class TagSet {
public:
    TagSet(std::initializer_list<Tag> tags)
    {
        // std::bitset::set throws std::out_of_range for a tag above GUMBO_TAG_LAST, so every
        // listed tag must be a real tag id.
        for (Tag tag : tags)
            m_bits.set(tag);
    }
    bool has(Tag tag) const { return m_bits.test(tag); }

private:
    std::bitset<GUMBO_TAG_LAST + 1> m_bits;
};

// The node must be non-null, and it matches only as an HTML-namespace element, so an SVG title is
// not matched by a set that contains title.
inline bool isHtmlIn(const Node* node, const TagSet& set)
{
    return node->isElement() && node->ns() == Namespace::Html && set.has(node->tag());
}

inline bool isWhitespaceChar(char c)
{
    // Only tab, line feed, form feed, carriage return and space count; vertical tab and NUL do
    // not.
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

inline bool isAllWhitespace(std::string_view text)
{
    // Empty text counts as all white space and returns true.
    for (char c : text) {
        if (!isWhitespaceChar(c))
            return false;
    }
    return true;
}

// Moves a position past the given text.
inline void advancePosition(SourcePosition& position, std::string_view text)
{
    // Columns count characters, not bytes: UTF-8 continuation bytes (10xxxxxx) do not move the
    // column, while offset counts bytes. For example, from column 5 the text "aé" (three bytes)
    // gives column 7 and offset plus 3, and a newline sets line plus 1, column 1.
    for (char c : text) {
        if (c == '\n') {
            position.line++;
            position.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            position.column++;
        }
    }
    position.offset += static_cast<uint32_t>(text.size());
}

// Names the scope variants that hasInScope takes.
enum Scope { DefaultScope, ListItemScope, ButtonScope, TableScope, SelectScope };

// https://html.spec.whatwg.org/multipage/parsing.html#special
// AD-HOC: main is not special and isindex and menuitem are, as in the reference parser.
inline const TagSet kSpecial { GUMBO_TAG_ADDRESS, GUMBO_TAG_APPLET, GUMBO_TAG_AREA, GUMBO_TAG_ARTICLE,
    GUMBO_TAG_ASIDE, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BLOCKQUOTE,
    GUMBO_TAG_BODY, GUMBO_TAG_BR, GUMBO_TAG_BUTTON, GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER, GUMBO_TAG_COL,
    GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL,
    GUMBO_TAG_DT, GUMBO_TAG_EMBED, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
    GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_FRAME, GUMBO_TAG_FRAMESET, GUMBO_TAG_H1, GUMBO_TAG_H2,
    GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEAD, GUMBO_TAG_HEADER,
    GUMBO_TAG_HGROUP, GUMBO_TAG_HR, GUMBO_TAG_HTML, GUMBO_TAG_IFRAME, GUMBO_TAG_IMG, GUMBO_TAG_INPUT,
    GUMBO_TAG_ISINDEX, GUMBO_TAG_KEYGEN, GUMBO_TAG_LI, GUMBO_TAG_LINK, GUMBO_TAG_LISTING, GUMBO_TAG_MARQUEE,
    GUMBO_TAG_MENU, GUMBO_TAG_MENUITEM, GUMBO_TAG_META, GUMBO_TAG_NAV, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES,
    GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PARAM, GUMBO_TAG_PLAINTEXT,
    GUMBO_TAG_PRE, GUMBO_TAG_SCRIPT, GUMBO_TAG_SECTION, GUMBO_TAG_SELECT, GUMBO_TAG_SOURCE, GUMBO_TAG_STYLE,
    GUMBO_TAG_SUMMARY, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA,
    GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TITLE, GUMBO_TAG_TR, GUMBO_TAG_TRACK,
    GUMBO_TAG_UL, GUMBO_TAG_WBR, GUMBO_TAG_XMP };

// The element types that can be closed implicitly.
inline const TagSet kImpliedEndTags { GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTGROUP,
    GUMBO_TAG_OPTION, GUMBO_TAG_P, GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC };

// The implied end tags plus the table parts caption, colgroup, tbody, td, tfoot, th, thead and tr.
inline const TagSet kImpliedEndTagsThoroughly { GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD,
    GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTGROUP, GUMBO_TAG_OPTION, GUMBO_TAG_P, GUMBO_TAG_RB, GUMBO_TAG_RP,
    GUMBO_TAG_RT, GUMBO_TAG_RTC, GUMBO_TAG_TBODY, GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH,
    GUMBO_TAG_THEAD, GUMBO_TAG_TR };

inline const TagSet kDefaultScope { GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE,
    GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE };
// Includes annotation-xml, which isMathMLTextIntegrationPoint then leaves out on purpose.
inline const TagSet kMathScope { GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT,
    GUMBO_TAG_ANNOTATION_XML };
// Also serves as the list of SVG HTML integration points in isHtmlIntegrationPoint.
inline const TagSet kSvgScope { GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE };

inline const TagSet kHeadings { GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
    GUMBO_TAG_H6 };
// The same headings as kHeadings, in array form so callers can iterate over them.
inline const Tag kHeadingList[]
    = { GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6 };

inline const TagSet kTableSections { GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD };
inline const Tag kCellList[] = { GUMBO_TAG_TD, GUMBO_TAG_TH };
inline const TagSet kTableStructure { GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,
    GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR };

inline const TagSet kHeadContent { GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK,
    GUMBO_TAG_META, GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE,
    GUMBO_TAG_TITLE };

// Names the three points that clearStackBackTo clears to: the table (used in inTable), a table
// section (inTableBody) and a row (inRow).
enum TableContext { TableContextTable, TableContextBody, TableContextRow };

inline bool isMathMLTextIntegrationPoint(const Node* node)
{
    // Only mi, mo, mn, ms and mtext qualify; annotation-xml is handled by isHtmlIntegrationPoint.
    return node->ns() == Namespace::MathMl && kMathScope.has(node->tag())
        && node->tag() != GUMBO_TAG_ANNOTATION_XML;
}

// https://html.spec.whatwg.org/multipage/parsing.html#html-integration-point
inline bool isHtmlIntegrationPoint(const Node* node)
{
    if (node->ns() == Namespace::Svg)
        return kSvgScope.has(node->tag());
    // annotation-xml qualifies only when its encoding attribute is present and equals one of the
    // two types, ignoring ASCII case, so "TEXT/HTML" matches while a missing attribute gives
    // false.
    if (node->ns() == Namespace::MathMl && node->tag() == GUMBO_TAG_ANNOTATION_XML) {
        const Attribute* encoding = node->attribute("encoding");
        return encoding
            && (equalsIgnoringAsciiCase(encoding->value, "text/html")
                || equalsIgnoringAsciiCase(encoding->value, "application/xhtml+xml"));
    }
    return false;
}

// AD-HOC: end tags are matched to elements by tag id only, so an end tag of any unknown name
// closes the nearest element of any unknown name, as the reference parser does.
inline bool sameTagName(const Node* node, const Token& token)
{
    // The token's namespace plays no part; only the node has to be an HTML element.
    return node->isElement() && node->ns() == Namespace::Html && node->tag() == token.tag;
}

} // namespace vesko::html::tree

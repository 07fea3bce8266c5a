// The insertion modes of tables, select and template contents.
#include "rt2/script/html/TreeBuilder.h"
#include "rt2/script/html/TreeBuilderSupport.h"

namespace vesko::html {

using namespace tree;

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intable
bool TreeBuilder::inTable(Token& token)
{
    // Each mode handler returns true when the token must be processed again under the mode it has
    // just set, and false when the token is consumed or ignored.
    switch (token.type) {
    case TokenType::Characters:
        // AD-HOC: characters always collect as table text, whatever the current node, as in
        // the reference parser (the standard does so only under table, tbody, template, tfoot,
        // thead and tr).
        if (currentNode()) {
            // Pending text is flushed first so that earlier text does not merge with the table
            // text, and the current mode is saved for InTableText to restore; returning true hands
            // this same token to InTableText.
            flushText();
            m_originalMode = m_mode;
            m_mode = Mode::InTableText;
            return true;
        }
        // With no current node, characters fall through to the foster-parented "anything else"
        // path below.
        break;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        switch (token.tag) {
        case GUMBO_TAG_CAPTION:
            // The marker keeps formatting elements opened inside the caption from being
            // reconstructed after it closes.
            clearStackBackTo(TableContextTable);
            insertFormattingMarker();
            insertHtmlElement(token);
            m_mode = Mode::InCaption;
            return false;
        case GUMBO_TAG_COLGROUP:
            clearStackBackTo(TableContextTable);
            insertHtmlElement(token);
            m_mode = Mode::InColumnGroup;
            return false;
        case GUMBO_TAG_COL:
            // A col with no colgroup gets an implied colgroup, and the col is reprocessed in
            // InColumnGroup, which inserts it.
            clearStackBackTo(TableContextTable);
            insertImpliedElement(GUMBO_TAG_COLGROUP);
            m_mode = Mode::InColumnGroup;
            return true;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            clearStackBackTo(TableContextTable);
            insertHtmlElement(token);
            m_mode = Mode::InTableBody;
            return false;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
            // td, th and tr get an implied tbody and are reprocessed in InTableBody; there td and
            // th also get an implied tr.
            clearStackBackTo(TableContextTable);
            insertImpliedElement(GUMBO_TAG_TBODY);
            m_mode = Mode::InTableBody;
            return true;
        case GUMBO_TAG_TABLE:
            // A nested table start tag closes the open table and is then reprocessed; with no
            // table in table scope it is ignored.
            if (!hasInScope(GUMBO_TAG_TABLE, TableScope))
                return false;
            popUntilTag(GUMBO_TAG_TABLE);
            resetInsertionMode();
            return true;
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_TEMPLATE:
            return inHead(token);
        case GUMBO_TAG_INPUT: {
            const Attribute* type = token.attribute("type");
            // Only an input whose type is "hidden" is inserted here, and it is popped at once as a
            // void element; any other input takes the foster-parented path.
            if (!type || !equalsIgnoringAsciiCase(type->value, "hidden"))
                break;
            insertHtmlElement(token);
            popCurrentNode();
            token.selfClosingAcknowledged = true;
            return false;
        }
        case GUMBO_TAG_FORM:
            // The form is ignored while a template is open or m_formElement is already set.
            // Otherwise it is recorded in m_formElement and popped at once, so it gets no
            // children.
            if (hasTemplateOnStack() || m_formElement)
                return false;
            m_formElement = insertHtmlElement(token);
            popCurrentNode();
            return false;
        default:
            break;
        }
        break;
    case TokenType::EndTag:
        switch (token.tag) {
        case GUMBO_TAG_TABLE:
            // Unlike the start tag, the end tag is consumed after the table is popped and the mode
            // is reset.
            if (!hasInScope(GUMBO_TAG_TABLE, TableScope))
                return false;
            popUntilTag(GUMBO_TAG_TABLE);
            resetInsertionMode();
            return false;
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
            // Stray end tags for table parts, body and html are ignored.
            return false;
        case GUMBO_TAG_TEMPLATE:
            return inHead(token);
        default:
            break;
        }
        break;
    case TokenType::EndOfFile:
        return inBody(token);
    default:
        break;
    }
    // Anything else: handled as in body, with foster parenting.
    m_fosterParenting = true;
    bool reprocess = inBody(token);
    m_fosterParenting = false;
    return reprocess;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intabletext
// AD-HOC: the pending table characters are the pending text node itself, as in the reference
// parser: they are flushed wherever the next insertion or pop happens, and only a non-space
// character turns on foster parenting (frameset-ok is left alone).
bool TreeBuilder::inTableText(Token& token)
{
    if (token.type == TokenType::Characters) {
        std::string_view text = token.text();
        // A token that is empty or begins with NUL is dropped; everything else is appended to the
        // pending text.
        if (text.empty() || text[0] == '\0')
            return false;
        insertCharacters(text, token.position, token.cdata);
        return false;
    }
    // Reached on the first token that is not characters. Pending text with any non-space character
    // is inserted before the table. For example, "<table>x<tr>" places "x" before the table, while
    // text that is only white space is flushed inside the table.
    if (!isAllWhitespace(m_pendingText)) {
        m_fosterParenting = true;
        reconstructFormattingElements();
    }
    // The flush must happen while foster parenting is still set, and only after that is the flag
    // turned off.
    flushText();
    m_fosterParenting = false;
    m_mode = m_originalMode;
    // The saved mode is restored and the token that ended the text is reprocessed there.
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incaption
bool TreeBuilder::inCaption(Token& token)
{
    bool closesCaption = (token.type == TokenType::StartTag && kTableStructure.has(token.tag))
        || (token.type == TokenType::EndTag && token.tag == GUMBO_TAG_TABLE);
    // The end caption tag closes the caption and is consumed, and closeCaption's result is
    // ignored.
    if (token.type == TokenType::EndTag && token.tag == GUMBO_TAG_CAPTION) {
        closeCaption();
        return false;
    }
    // A table structure start tag or a table end tag closes the caption, and closeCaption's result
    // decides whether the token is reprocessed.
    if (closesCaption)
        return closeCaption();
    if (token.type == TokenType::EndTag) {
        switch (token.tag) {
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
            // These end tags are ignored inside a caption.
            return false;
        default:
            break;
        }
    }
    return inBody(token);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incolgroup
bool TreeBuilder::inColumnGroup(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // If consumeLeadingWhitespace reports that the token is used up, nothing further is done
        // with it.
        if (consumeLeadingWhitespace(token, true))
            return false;
        if (!currentNode() || !currentNode()->is(GUMBO_TAG_COLGROUP)) {
            // "Anything else" with no colgroup to close (a template's column group): a parse
            // error that ignores one character token. The run's later characters are tokens of
            // their own, so white space after it is still inserted.
            std::string_view text = token.text();
            // Takes one whole UTF-8 character, the lead byte plus its continuation bytes. For "é
            // x", length becomes 2: the position advances one column and two bytes, and the
            // remaining " x" is reprocessed.
            size_t length = 1;
            while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
                ++length;
            advancePosition(token.position, text.substr(0, length));
            token.dataStart += length;
            // When the dropped character was the whole token, the token is consumed.
            return !token.text().empty();
        }
        break;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML)
            return inBody(token);
        if (token.tag == GUMBO_TAG_COL) {
            // col is void: it is popped right after insertion and its self-closing flag is
            // acknowledged.
            insertHtmlElement(token);
            popCurrentNode();
            token.selfClosingAcknowledged = true;
            return false;
        }
        if (token.tag == GUMBO_TAG_TEMPLATE)
            return inHead(token);
        break;
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_COLGROUP) {
            closeColumnGroup();
            return false;
        }
        // An end col tag is ignored.
        if (token.tag == GUMBO_TAG_COL)
            return false;
        if (token.tag == GUMBO_TAG_TEMPLATE)
            return inHead(token);
        break;
    case TokenType::EndOfFile:
        return inBody(token);
    default:
        break;
    }
    // Anything else closes the column group, and closeColumnGroup's result decides whether the
    // token is reprocessed.
    return closeColumnGroup();
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intbody
bool TreeBuilder::inTableBody(Token& token)
{
    if (token.type == TokenType::StartTag) {
        switch (token.tag) {
        case GUMBO_TAG_TR:
            clearStackBackTo(TableContextBody);
            insertHtmlElement(token);
            m_mode = Mode::InRow;
            return false;
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TD:
            clearStackBackTo(TableContextBody);
            // A cell with no row gets an implied tr and is reprocessed in InRow.
            insertImpliedElement(GUMBO_TAG_TR);
            m_mode = Mode::InRow;
            return true;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            break;
        default:
            return inTable(token);
        }
    } else if (token.type == TokenType::EndTag) {
        switch (token.tag) {
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            // A section end tag with no section of that name in table scope is ignored. Otherwise
            // the stack is cleared to the section, the section is popped and the tag is consumed.
            if (!hasInScope(token.tag, TableScope))
                return false;
            clearStackBackTo(TableContextBody);
            popCurrentNode();
            m_mode = Mode::InTable;
            return false;
        case GUMBO_TAG_TABLE:
            break;
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
            return false;
        default:
            return inTable(token);
        }
    } else {
        return inTable(token);
    }
    // A table structure start tag or the table end tag closes the section.
    if (!hasInScope(GUMBO_TAG_TBODY, TableScope) && !hasInScope(GUMBO_TAG_THEAD, TableScope)
        && !hasInScope(GUMBO_TAG_TFOOT, TableScope))
        return false;
    clearStackBackTo(TableContextBody);
    popCurrentNode();
    m_mode = Mode::InTable;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intr
bool TreeBuilder::inRow(Token& token)
{
    if (token.type == TokenType::StartTag) {
        switch (token.tag) {
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TD:
            // The marker is pushed after the cell, and inCell clears back to it when the cell
            // closes.
            clearStackBackTo(TableContextRow);
            insertHtmlElement(token);
            m_mode = Mode::InCell;
            insertFormattingMarker();
            return false;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
            break;
        default:
            return inTable(token);
        }
    } else if (token.type == TokenType::EndTag) {
        switch (token.tag) {
        case GUMBO_TAG_TR:
            // An end tr tag closes the row and is consumed.
            closeRow();
            return false;
        case GUMBO_TAG_TABLE:
            break;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            // A section end tag is ignored unless that section is in table scope; otherwise it
            // falls through to close the row.
            if (!hasInScope(token.tag, TableScope))
                return false;
            break;
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return false;
        default:
            return inTable(token);
        }
    } else {
        return inTable(token);
    }
    // Structure start tags and the table or section end tags close the row, and closeRow's result
    // decides whether the token is reprocessed.
    return closeRow();
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intd
bool TreeBuilder::inCell(Token& token)
{
    if (token.type == TokenType::EndTag) {
        switch (token.tag) {
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            // The cell must be in table scope. Implied end tags are generated, everything up to
            // and including the matching cell is popped, and formatting is cleared to the marker
            // that inRow pushed.
            if (!hasInScope(token.tag, TableScope))
                return false;
            generateImpliedEndTags();
            popUntilTag(token.tag);
            clearFormattingToLastMarker();
            m_mode = Mode::InRow;
            return false;
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_HTML:
            return false;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TR:
            // These tags close the cell and are reprocessed only when the named element is in
            // table scope.
            if (!hasInScope(token.tag, TableScope))
                return false;
            closeCell();
            return true;
        default:
            break;
        }
    } else if (token.type == TokenType::StartTag && kTableStructure.has(token.tag)) {
        // A table structure start tag with no td or th in table scope is ignored.
        if (!hasInScope(GUMBO_TAG_TD, TableScope) && !hasInScope(GUMBO_TAG_TH, TableScope))
            return false;
        closeCell();
        return true;
    }
    return inBody(token);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inselect
bool TreeBuilder::inSelect(Token& token)
{
    switch (token.type) {
    case TokenType::Characters: {
        std::string_view text = token.text();
        // Characters are inserted unless the token is empty or begins with NUL.
        if (!text.empty() && text[0] != '\0')
            insertCharacters(text, token.position, token.cdata);
        return false;
    }
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        switch (token.tag) {
        case GUMBO_TAG_HTML:
            return inBody(token);
        case GUMBO_TAG_OPTION:
            // A new option first closes an option that is the current node.
            if (currentNode()->is(GUMBO_TAG_OPTION))
                popCurrentNode();
            insertHtmlElement(token);
            return false;
        case GUMBO_TAG_OPTGROUP:
            // An optgroup closes an open option and then an open optgroup, so optgroups do not
            // nest.
            if (currentNode()->is(GUMBO_TAG_OPTION))
                popCurrentNode();
            if (currentNode()->is(GUMBO_TAG_OPTGROUP))
                popCurrentNode();
            insertHtmlElement(token);
            return false;
        case GUMBO_TAG_SELECT:
            // A nested select start tag acts as the end tag and is consumed.
            if (!hasInScope(GUMBO_TAG_SELECT, SelectScope))
                return false;
            popUntilTag(GUMBO_TAG_SELECT);
            resetInsertionMode();
            return false;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA:
            // These tags close the select and are reprocessed in the reset mode; with no select in
            // scope they are ignored.
            if (!hasInScope(GUMBO_TAG_SELECT, SelectScope))
                return false;
            popUntilTag(GUMBO_TAG_SELECT);
            resetInsertionMode();
            return true;
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_TEMPLATE:
            return inHead(token);
        default:
            // Every other start tag is ignored inside a select.
            return false;
        }
    case TokenType::EndTag:
        switch (token.tag) {
        case GUMBO_TAG_OPTGROUP:
            // If an option sits directly above an optgroup on the stack, the option is popped
            // first, so [optgroup, option] loses both. An optgroup that is not then the current
            // node stays open.
            if (currentNode()->is(GUMBO_TAG_OPTION) && m_openElements.size() >= 2
                && m_openElements[m_openElements.size() - 2]->is(GUMBO_TAG_OPTGROUP))
                popCurrentNode();
            if (currentNode()->is(GUMBO_TAG_OPTGROUP))
                popCurrentNode();
            return false;
        case GUMBO_TAG_OPTION:
            if (currentNode()->is(GUMBO_TAG_OPTION))
                popCurrentNode();
            return false;
        case GUMBO_TAG_SELECT:
            if (!hasInScope(GUMBO_TAG_SELECT, SelectScope))
                return false;
            popUntilTag(GUMBO_TAG_SELECT);
            resetInsertionMode();
            return false;
        case GUMBO_TAG_TEMPLATE:
            return inHead(token);
        default:
            // Every other end tag is ignored.
            return false;
        }
    case TokenType::EndOfFile:
        return inBody(token);
    default:
        return false;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inselectintable
bool TreeBuilder::inSelectInTable(Token& token)
{
    // A function-local static, so the set is built once, on first use.
    static const TagSet tableTags { GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
        GUMBO_TAG_THEAD, GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH };
    if (token.type == TokenType::StartTag && tableTags.has(token.tag)) {
        // A table start tag always closes the select and is reprocessed in the reset mode.
        popUntilTag(GUMBO_TAG_SELECT);
        resetInsertionMode();
        return true;
    }
    if (token.type == TokenType::EndTag && tableTags.has(token.tag)) {
        // A table end tag closes the select only if that element is in table scope. For example,
        // "</td>" in a select inside a td pops the select and is then reprocessed, closing the
        // cell.
        if (!hasInScope(token.tag, TableScope))
            return false;
        popUntilTag(GUMBO_TAG_SELECT);
        resetInsertionMode();
        return true;
    }
    return inSelect(token);
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intemplate
bool TreeBuilder::inTemplate(Token& token)
{
    // Replaces the top of the template mode stack with the new mode, makes it the current mode and
    // returns true so the token is reprocessed there.
    auto switchTemplateMode = [&](Mode mode) {
        if (!m_templateModes.empty())
            m_templateModes.pop_back();
        m_templateModes.push_back(mode);
        m_mode = mode;
        return true;
    };
    switch (token.type) {
    case TokenType::Characters:
    case TokenType::Comment:
    case TokenType::Doctype:
        return inBody(token);
    case TokenType::StartTag:
        // Head content is handled by inHead before any mode switch.
        if (kHeadContent.has(token.tag))
            return inHead(token);
        switch (token.tag) {
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            return switchTemplateMode(Mode::InTable);
        case GUMBO_TAG_COL:
            return switchTemplateMode(Mode::InColumnGroup);
        case GUMBO_TAG_TR:
            return switchTemplateMode(Mode::InTableBody);
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return switchTemplateMode(Mode::InRow);
        default:
            // Any other start tag switches the template to InBody.
            return switchTemplateMode(Mode::InBody);
        }
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_TEMPLATE)
            return inHead(token);
        // End tags other than template are ignored.
        return false;
    case TokenType::EndOfFile:
        // End of file with no template open finishes the parse.
        if (!hasTemplateOnStack()) {
            finish();
            return false;
        }
        // Otherwise the innermost template is popped along with its formatting marker and template
        // mode, and end of file is reprocessed, which repeats until no template remains.
        popUntilTag(GUMBO_TAG_TEMPLATE);
        clearFormattingToLastMarker();
        if (!m_templateModes.empty())
            m_templateModes.pop_back();
        resetInsertionMode();
        return true;
    default:
        return false;
    }
}

} // namespace vesko::html

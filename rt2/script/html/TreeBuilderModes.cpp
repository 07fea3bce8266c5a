// The insertion modes of tree construction outside tables, and foreign content.
#include "rt2/script/html/ForeignContent.h"
#include "rt2/script/html/Tokenizer.h"
#include "rt2/script/html/TreeBuilder.h"
#include "rt2/script/html/TreeBuilderSupport.h"

namespace vesko::html {

using namespace tree;

namespace {

// Public identifiers that put the document in quirks mode. setQuirksModeFromDoctype compares each
// one against the whole public identifier, ignoring ASCII case.
const char* const kQuirkyPublicIds[] = { "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//", "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//", "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//", "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//", "-//IETF//DTD HTML 2.0//", "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//", "-//IETF//DTD HTML 3.2 Final//", "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//", "-//IETF//DTD HTML Level 0//", "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//", "-//IETF//DTD HTML Level 3//", "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//", "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//", "-//IETF//DTD HTML Strict//", "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//", "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//", "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//", "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//", "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//", "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//", "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//", "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//", "-//W3C//DTD HTML 3.2 Final//", "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//", "-//W3C//DTD HTML 4.0 Frameset//", "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//", "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//", "-//W3O//DTD W3 HTML 3.0//", "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//" };

} // namespace

// https://html.spec.whatwg.org/multipage/parsing.html#the-initial-insertion-mode (quirks)
// AD-HOC: the identifiers are compared whole, not by prefix (the three exact public
// identifiers and the system identifier even with case), as the reference parser does; so
// "-//W3C//DTD HTML 4.01 Transitional//EN" leaves the document in no-quirks mode.
void TreeBuilder::setQuirksModeFromDoctype(const Token& token)
{
    DocumentType& doctype = m_document->doctype();
    const std::string& publicId = token.publicId;
    const std::string& systemId = token.systemId;
    // A forced-quirks doctype, or any name other than exactly "html", gives quirks at once. The
    // three public identifiers and the system identifier tested here are compared with case,
    // unlike the entries of the table.
    bool quirks = token.forceQuirks || token.name != "html"
        || publicId == "-//W3O//DTD W3 HTML Strict 3.0//EN//"
        || publicId == "-/W3C/DTD HTML 4.0 Transitional/EN" || publicId == "HTML"
        || systemId == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd";
    // The scan stops as soon as quirks is set, so a doctype already found quirky above never walks
    // the table.
    for (const char* listed : kQuirkyPublicIds) {
        if (quirks)
            break;
        quirks = equalsIgnoringAsciiCase(publicId, listed);
    }
    // The two HTML 4.01 identifiers choose between quirks and limited quirks by whether a system
    // identifier was given. For example, "-//W3C//DTD HTML 4.01 Transitional//" without one gives
    // quirks, and with one gives limited quirks. Presence comes from hasSystemId, not from
    // systemId being non-empty.
    bool html401 = equalsIgnoringAsciiCase(publicId, "-//W3C//DTD HTML 4.01 Frameset//")
        || equalsIgnoringAsciiCase(publicId, "-//W3C//DTD HTML 4.01 Transitional//");
    if (!token.hasSystemId && html401)
        quirks = true;
    // When neither branch applies, the quirks mode already held by the document is left as it is.
    if (quirks) {
        doctype.quirksMode = QuirksMode::Quirks;
    } else if (equalsIgnoringAsciiCase(publicId, "-//W3C//DTD XHTML 1.0 Frameset//")
        || equalsIgnoringAsciiCase(publicId, "-//W3C//DTD XHTML 1.0 Transitional//")
        || (token.hasSystemId && html401)) {
        doctype.quirksMode = QuirksMode::LimitedQuirks;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-initial-insertion-mode
bool TreeBuilder::initial(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // Leading whitespace is dropped here without being inserted. When it made up the whole
        // token there is nothing left to do; otherwise the rest falls to the no-doctype steps
        // below.
        if (consumeLeadingWhitespace(token, false))
            return false;
        break;
    case TokenType::Comment:
        // Comments before the doctype become children of the document itself, not of any element.
        insertComment(token, m_document.get());
        return false;
    case TokenType::Doctype: {
        DocumentType& doctype = m_document->doctype();
        // The doctype fields are copied from the token before the quirks decision, which reads the
        // token rather than these copies; the token is consumed with no reprocess.
        doctype.present = true;
        doctype.name = token.name;
        doctype.publicId = token.publicId;
        doctype.systemId = token.systemId;
        setQuirksModeFromDoctype(token);
        m_mode = Mode::BeforeHtml;
        return false;
    }
    default:
        break;
    }
    // Any other token means there was no doctype, so the document goes to quirks mode and the
    // token is handed in again in BeforeHtml. For example, "<p>" as the first token gives quirks
    // and then an implied html element.
    m_document->doctype().quirksMode = QuirksMode::Quirks;
    m_mode = Mode::BeforeHtml;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-before-html-insertion-mode
bool TreeBuilder::beforeHtml(Token& token)
{
    switch (token.type) {
    case TokenType::Doctype:
        return false;
    case TokenType::Comment:
        insertComment(token, m_document.get());
        return false;
    case TokenType::Characters:
        if (consumeLeadingWhitespace(token, false))
            return false;
        break;
    case TokenType::StartTag:
        // An explicit html start tag builds the root from the token, with its attributes, and
        // consumes it.
        if (token.tag == GUMBO_TAG_HTML) {
            auto html = createElementForToken(token, Namespace::Html);
            pushOpenElement(m_document->appendChild(std::move(html)));
            m_mode = Mode::BeforeHead;
            return false;
        }
        break;
    case TokenType::EndTag:
        // Only head, body, html and br end tags fall through to the implied-root steps; any other
        // end tag is dropped in this mode.
        if (token.tag != GUMBO_TAG_HEAD && token.tag != GUMBO_TAG_BODY && token.tag != GUMBO_TAG_HTML
            && token.tag != GUMBO_TAG_BR)
            return false;
        break;
    default:
        break;
    }
    // A root made on the parser's own takes the position of the token that caused it, and that
    // token is then reprocessed in BeforeHead.
    auto html = Node::createElement(GUMBO_TAG_HTML, Namespace::Html, "html");
    html->setPosition(token.position);
    pushOpenElement(m_document->appendChild(std::move(html)));
    m_mode = Mode::BeforeHead;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-before-head-insertion-mode
bool TreeBuilder::beforeHead(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        if (consumeLeadingWhitespace(token, false))
            return false;
        break;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML) {
            // AD-HOC: after its attributes are merged into the root, an html start tag also
            // opens the head here, as in the reference parser.
            inBody(token);
            // inBody only merges the tag's attributes into the root here and its result is not
            // used. The head is then implied as for other tokens, but the html tag itself is not
            // reprocessed.
            m_headElement = insertImpliedElement(GUMBO_TAG_HEAD);
            m_mode = Mode::InHead;
            return false;
        }
        if (token.tag == GUMBO_TAG_HEAD) {
            // m_headElement keeps the head so afterHead can reopen it for head content that
            // arrives late.
            m_headElement = insertHtmlElement(token);
            m_mode = Mode::InHead;
            return false;
        }
        break;
    case TokenType::EndTag:
        if (token.tag != GUMBO_TAG_HEAD && token.tag != GUMBO_TAG_BODY && token.tag != GUMBO_TAG_HTML
            && token.tag != GUMBO_TAG_BR)
            return false;
        break;
    default:
        break;
    }
    // Anything else implies an empty head and reprocesses the token in InHead, which for most such
    // tokens closes the head again at once.
    m_headElement = insertImpliedElement(GUMBO_TAG_HEAD);
    m_mode = Mode::InHead;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inhead
bool TreeBuilder::inHead(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // With insert set, leading whitespace goes into the head; any non-whitespace rest closes
        // the head through the anything-else steps.
        if (consumeLeadingWhitespace(token, true))
            return false;
        break;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        switch (token.tag) {
        case GUMBO_TAG_HTML:
            // An html start tag only adds missing attributes to the root, through the in-body
            // rules.
            return inBody(token);
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        // AD-HOC: the void menuitem element belongs in the head too, as in the reference parser.
        case GUMBO_TAG_MENUITEM:
            // Void head elements are inserted and popped at once, so they never hold children, and
            // their self-closing flag is acknowledged.
            insertHtmlElement(token);
            popCurrentNode();
            token.selfClosingAcknowledged = true;
            return false;
        case GUMBO_TAG_TITLE:
            // The flag picks how the content is read: title as RCDATA, where character references
            // are decoded, and noframes and style as raw text.
            insertGenericText(token, false);
            return false;
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_STYLE:
            insertGenericText(token, true);
            return false;
        case GUMBO_TAG_NOSCRIPT:
            // The scripting flag is off while parsing, so noscript content is parsed as markup.
            insertHtmlElement(token);
            m_mode = Mode::InHeadNoscript;
            return false;
        case GUMBO_TAG_SCRIPT:
            insertHtmlElement(token);
            // The tokenizer must switch before the next token is read, as script content is not
            // tokenized as markup. m_originalMode lets text() come back to this mode after the end
            // tag.
            m_tokenizer.setState(Tokenizer::State::ScriptData);
            m_originalMode = m_mode;
            m_mode = Mode::Text;
            return false;
        case GUMBO_TAG_TEMPLATE:
            insertHtmlElement(token);
            // The marker keeps formatting elements opened outside the template from being
            // reconstructed inside it. The template mode stack gets an entry that the template end
            // tag pops again.
            insertFormattingMarker();
            m_framesetOk = false;
            m_mode = Mode::InTemplate;
            m_templateModes.push_back(Mode::InTemplate);
            return false;
        case GUMBO_TAG_HEAD:
            return false;
        default:
            break;
        }
        break;
    case TokenType::EndTag:
        switch (token.tag) {
        case GUMBO_TAG_HEAD:
            // The current node is popped as the head, and the mode moves on to AfterHead.
            popCurrentNode();
            m_mode = Mode::AfterHead;
            return false;
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BR:
            break;
        case GUMBO_TAG_TEMPLATE:
            // A template end tag with no template open is ignored. Otherwise the stack, the
            // formatting list and the template modes are all unwound to that template before the
            // mode is chosen again from the stack.
            if (!hasTemplateOnStack())
                return false;
            generateImpliedEndTagsThoroughly();
            popUntilTag(GUMBO_TAG_TEMPLATE);
            clearFormattingToLastMarker();
            if (!m_templateModes.empty())
                m_templateModes.pop_back();
            resetInsertionMode();
            return false;
        default:
            return false;
        }
        break;
    default:
        break;
    }
    // Anything else closes the head and reprocesses the token in AfterHead. For example, "<div>"
    // in the head pops the head, then implies the body.
    popCurrentNode();
    m_mode = Mode::AfterHead;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inheadnoscript
bool TreeBuilder::inHeadNoscript(Token& token)
{
    switch (token.type) {
    case TokenType::Doctype:
        return false;
    case TokenType::Characters: {
        // Only the whitespace at the front of the text is inserted, inside the noscript. Moving
        // the position and dataStart forward shortens the token, so its non-whitespace rest is
        // reprocessed in InHead with the right position after the noscript is popped below.
        std::string_view text = token.text();
        if (!text.empty() && isWhitespaceChar(text[0])) {
            size_t count = 0;
            while (count < text.size() && isWhitespaceChar(text[count]))
                count++;
            insertCharacters(text.substr(0, count), token.position, false);
            advancePosition(token.position, text.substr(0, count));
            token.dataStart += count;
            if (token.text().empty())
                return false;
        }
        break;
    }
    case TokenType::Comment:
        // Comments and the listed head tags follow the in-head rules while the noscript stays
        // open.
        return inHead(token);
    case TokenType::StartTag:
        switch (token.tag) {
        case GUMBO_TAG_HTML:
            return inBody(token);
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_STYLE:
            return inHead(token);
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_NOSCRIPT:
            // A nested head or noscript start tag is ignored.
            return false;
        default:
            break;
        }
        break;
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_NOSCRIPT) {
            popCurrentNode();
            m_mode = Mode::InHead;
            return false;
        }
        // Any other end tag except br is ignored; br falls through and closes the noscript.
        if (token.tag != GUMBO_TAG_BR)
            return false;
        break;
    default:
        break;
    }
    // Anything else, for example "<p>", closes the noscript and is reprocessed in InHead, where it
    // then closes the head as well.
    popCurrentNode();
    m_mode = Mode::InHead;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-after-head-insertion-mode
bool TreeBuilder::afterHead(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // Whitespace between head and body is inserted under the root.
        if (consumeLeadingWhitespace(token, true))
            return false;
        break;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML)
            return inBody(token);
        if (token.tag == GUMBO_TAG_BODY) {
            // An explicit body clears frameset-ok, so a later frameset start tag can no longer
            // replace this body.
            insertHtmlElement(token);
            m_framesetOk = false;
            m_mode = Mode::InBody;
            return false;
        }
        if (token.tag == GUMBO_TAG_FRAMESET) {
            insertHtmlElement(token);
            m_mode = Mode::InFrameset;
            return false;
        }
        // Head content after the head has closed, such as a late meta or script, goes into the
        // head element: the head is pushed back for this one token and taken out again afterwards.
        if (kHeadContent.has(token.tag)) {
            Node* head = m_headElement;
            // With no head element kept, the tag falls to the implied-body steps.
            if (!head)
                break;
            // Pending text is inserted before the head goes back on the stack, so text read before
            // this tag stays where it was read instead of landing in the head.
            flushText();
            pushOpenElement(head);
            bool reprocess = inHead(token);
            // The head may be buried under elements inserted meanwhile (a script is still open).
            for (auto it = m_openElements.begin(); it != m_openElements.end(); ++it) {
                // The search runs from the bottom, so the head is found even under a script that
                // is still open. That script stays open, with AfterHead saved as the mode Text
                // returns to.
                if (*it == head) {
                    m_openElements.erase(it);
                    break;
                }
            }
            // The in-head result is passed on, so a reprocess request from inHead still reaches
            // the caller.
            return reprocess;
        }
        if (token.tag == GUMBO_TAG_HEAD)
            return false;
        break;
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_TEMPLATE)
            return inHead(token);
        if (token.tag != GUMBO_TAG_BODY && token.tag != GUMBO_TAG_HTML && token.tag != GUMBO_TAG_BR)
            return false;
        break;
    default:
        break;
    }
    // Anything else implies a body and reprocesses the token in InBody. Unlike an explicit body
    // start tag this leaves frameset-ok set, so a frameset may still replace the implied body.
    insertImpliedElement(GUMBO_TAG_BODY);
    m_mode = Mode::InBody;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inbody
bool TreeBuilder::inBody(Token& token)
{
    switch (token.type) {
    case TokenType::Characters: {
        std::string_view text = token.text();
        // Empty text, or text whose first character is NUL, is dropped whole.
        if (text.empty() || text[0] == '\0')
            return false;
        // Formatting elements closed by misnesting are reopened first, so the text is inserted
        // inside copies of them.
        reconstructFormattingElements();
        insertCharacters(text, token.position, token.cdata);
        // Only non-whitespace text rules out a later frameset.
        if (!isAllWhitespace(text))
            m_framesetOk = false;
        return false;
    }
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        return inBodyStartTag(token);
    case TokenType::EndTag:
        return inBodyEndTag(token);
    case TokenType::EndOfFile:
        // At end of file an open template hands the token to the in-template rules; otherwise the
        // parse ends here.
        if (!m_templateModes.empty())
            return inTemplate(token);
        finish();
        return false;
    default:
        return false;
    }
}

// Start tags in body, chosen by tag. Each branch reports the token consumed except image, which is
// renamed and handed back.
bool TreeBuilder::inBodyStartTag(Token& token)
{
    switch (token.tag) {
    case GUMBO_TAG_HTML:
        // Only attributes the root lacks are added, and only with no template open; existing
        // values win. For example, "<html lang=en>" followed by "<html lang=fr dir=rtl>" adds only
        // dir.
        if (hasTemplateOnStack() || m_openElements.empty())
            return false;
        for (Attribute& attribute : token.attributes) {
            if (!m_openElements[0]->attribute(attribute.name))
                m_openElements[0]->attributes().push_back(attribute);
        }
        return false;
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE:
        // Head elements met in body follow the in-head rules, which insert them at the current
        // place in the body.
        return inHead(token);
    case GUMBO_TAG_BODY:
        // A second body start tag is honoured only when the second open element is a body and no
        // template is open. It then clears frameset-ok and adds only the attributes the body
        // lacks.
        if (m_openElements.size() < 2 || !m_openElements[1]->is(GUMBO_TAG_BODY) || hasTemplateOnStack())
            return false;
        m_framesetOk = false;
        for (Attribute& attribute : token.attributes) {
            if (!m_openElements[1]->attribute(attribute.name))
                m_openElements[1]->attributes().push_back(attribute);
        }
        return false;
    case GUMBO_TAG_FRAMESET: {
        // A frameset replaces the body only while frameset-ok holds and the body is second on the
        // stack. For example, in "<body><frameset>" the frameset is ignored because the body tag
        // cleared frameset-ok.
        if (m_openElements.size() < 2 || !m_openElements[1]->is(GUMBO_TAG_BODY) || !m_framesetOk)
            return false;
        // Pending text is flushed before the stack is cut back to the root and the body is
        // detached. The detached body is kept in m_removedNodes rather than destroyed.
        Node* body = m_openElements[1];
        flushText();
        m_openElements.resize(1);
        if (auto removed = body->detach())
            m_removedNodes.push_back(std::move(removed));
        insertHtmlElement(token);
        m_mode = Mode::InFrameset;
        return false;
    }
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
        // Block elements first close a p open in button scope, so "<p>a<div>b" makes the div a
        // sibling of the p, not its child.
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        insertHtmlElement(token);
        return false;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        // A heading opened directly inside another heading closes it first, so "<h1>a<h2>b" gives
        // two sibling headings.
        if (currentNode() && isHtmlIn(currentNode(), kHeadings))
            popCurrentNode();
        insertHtmlElement(token);
        return false;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        insertHtmlElement(token);
        // A newline directly after the start tag is dropped through m_ignoreNextLineFeed.
        m_ignoreNextLineFeed = true;
        m_framesetOk = false;
        return false;
    case GUMBO_TAG_FORM:
        // While a form pointer is set outside any template, a nested form start tag is ignored.
        // Inside a template the pointer is neither checked nor set.
        if (m_formElement && !hasTemplateOnStack())
            return false;
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        {
            Node* form = insertHtmlElement(token);
            if (!hasTemplateOnStack())
                m_formElement = form;
        }
        return false;
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT: {
        m_framesetOk = false;
        // The stack is walked from the top. The first matching item is closed, with implied end
        // tags except its own: li matches li, while dd or dt matches either. The walk stops early
        // at any special element other than address, div and p. With ul, li, span on top, the span
        // is passed and the li is closed, so the new li becomes its sibling. With ul, li, div, ol
        // on top, the ol stops the walk and the old li stays open.
        for (int i = static_cast<int>(m_openElements.size()) - 1; i >= 0; --i) {
            Node* node = m_openElements[i];
            bool matches = token.tag == GUMBO_TAG_LI ? node->is(GUMBO_TAG_LI)
                                                     : node->is(GUMBO_TAG_DD) || node->is(GUMBO_TAG_DT);
            if (matches) {
                generateImpliedEndTags(node->tag());
                popUntilTag(node->tag());
                break;
            }
            if (isSpecial(node) && !node->is(GUMBO_TAG_ADDRESS) && !node->is(GUMBO_TAG_DIV)
                && !node->is(GUMBO_TAG_P))
                break;
        }
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        insertHtmlElement(token);
        return false;
    }
    case GUMBO_TAG_PLAINTEXT:
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        insertHtmlElement(token);
        // From here on the tokenizer reads the rest of the input as text.
        m_tokenizer.setState(Tokenizer::State::PLAINTEXT);
        return false;
    case GUMBO_TAG_BUTTON:
        // A button start tag while a button is in scope closes the older button first.
        if (hasInScope(GUMBO_TAG_BUTTON, DefaultScope)) {
            generateImpliedEndTags();
            popUntilTag(GUMBO_TAG_BUTTON);
        }
        reconstructFormattingElements();
        insertHtmlElement(token);
        m_framesetOk = false;
        return false;
    case GUMBO_TAG_A: {
        // Looks for an a in the formatting list after the last marker, newest first; a null entry
        // is a marker and ends the search.
        auto openAnchor = [this]() -> Node* {
            for (int i = static_cast<int>(m_formatting.size()) - 1; i >= 0; --i) {
                if (!m_formatting[i])
                    break;
                if (m_formatting[i]->is(GUMBO_TAG_A))
                    return m_formatting[i];
            }
            return nullptr;
        };
        // An a start tag while another a is still active runs the adoption agency with a made-up
        // end tag. For example, "<a href=1>x<a href=2>y" closes the first anchor before the second
        // opens.
        if (Node* existing = openAnchor()) {
            Token endTag;
            endTag.type = TokenType::EndTag;
            endTag.tag = GUMBO_TAG_A;
            endTag.name = "a";
            endTag.position = token.position;
            adoptionAgency(endTag);
            // AD-HOC: when the adoption agency stopped early and left a copy of the anchor in
            // the list, that copy is the one closed, as in the reference parser.
            if (Node* left = openAnchor())
                existing = left;
            // The old anchor is then taken out of both the list and the stack. An index of -1
            // means the adoption agency already removed it from the list.
            int index = formattingIndex(existing);
            if (index >= 0)
                m_formatting.erase(m_formatting.begin() + index);
            removeFromOpenElements(existing);
        }
        reconstructFormattingElements();
        // The new element is put on the formatting list so later text can have it reconstructed.
        pushFormattingElement(insertHtmlElement(token));
        return false;
    }
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
        reconstructFormattingElements();
        pushFormattingElement(insertHtmlElement(token));
        return false;
    case GUMBO_TAG_NOBR:
        reconstructFormattingElements();
        // A nested nobr closes the open one through the adoption agency and then reconstructs
        // again, since that step may have closed other formatting elements too.
        if (hasInScope(GUMBO_TAG_NOBR, DefaultScope)) {
            Token endTag;
            endTag.type = TokenType::EndTag;
            endTag.tag = GUMBO_TAG_NOBR;
            endTag.name = "nobr";
            endTag.position = token.position;
            adoptionAgency(endTag);
            reconstructFormattingElements();
        }
        pushFormattingElement(insertHtmlElement(token));
        return false;
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
        reconstructFormattingElements();
        insertHtmlElement(token);
        // The marker keeps formatting elements from outside from being reconstructed or adopted
        // inside the element.
        insertFormattingMarker();
        m_framesetOk = false;
        return false;
    case GUMBO_TAG_TABLE:
        // In quirks mode an open p stays open and the table goes inside it.
        if (m_document->doctype().quirksMode != QuirksMode::Quirks && hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        insertHtmlElement(token);
        m_framesetOk = false;
        m_mode = Mode::InTable;
        return false;
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_WBR:
        reconstructFormattingElements();
        insertHtmlElement(token);
        popCurrentNode();
        token.selfClosingAcknowledged = true;
        m_framesetOk = false;
        return false;
    case GUMBO_TAG_INPUT: {
        reconstructFormattingElements();
        const Attribute* type = token.attribute("type");
        // The type is compared ignoring case, and only a hidden input keeps frameset-ok.
        bool hidden = type && equalsIgnoringAsciiCase(type->value, "hidden");
        insertHtmlElement(token);
        popCurrentNode();
        token.selfClosingAcknowledged = true;
        if (!hidden)
            m_framesetOk = false;
        return false;
    }
    case GUMBO_TAG_MENUITEM:
        // AD-HOC: menuitem is a void element of the head, as it was when the reference parser
        // was written (the standard has since dropped it).
        return inHead(token);
    case GUMBO_TAG_ISINDEX:
        insertIsindex(token);
        return false;
    // param, source and track are void but neither reconstruct formatting nor touch frameset-ok.
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
        insertHtmlElement(token);
        popCurrentNode();
        token.selfClosingAcknowledged = true;
        return false;
    case GUMBO_TAG_HR:
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        insertHtmlElement(token);
        popCurrentNode();
        token.selfClosingAcknowledged = true;
        m_framesetOk = false;
        return false;
    case GUMBO_TAG_IMAGE:
        // A parse error: the tag becomes img.
        token.tag = GUMBO_TAG_IMG;
        token.name = "img";
        return true;
    case GUMBO_TAG_TEXTAREA:
        insertHtmlElement(token);
        // A textarea reads its content as RCDATA in Text mode, drops a newline directly after the
        // start tag, and saves the current mode to return to.
        m_ignoreNextLineFeed = true;
        m_tokenizer.setState(Tokenizer::State::RCDATA);
        m_originalMode = m_mode;
        m_framesetOk = false;
        m_mode = Mode::Text;
        return false;
    case GUMBO_TAG_XMP:
        if (hasInScope(GUMBO_TAG_P, ButtonScope))
            closePElement();
        reconstructFormattingElements();
        m_framesetOk = false;
        insertGenericText(token, true);
        return false;
    case GUMBO_TAG_IFRAME:
        m_framesetOk = false;
        insertGenericText(token, true);
        return false;
    case GUMBO_TAG_NOEMBED:
        insertGenericText(token, true);
        return false;
    case GUMBO_TAG_SELECT:
        reconstructFormattingElements();
        insertHtmlElement(token);
        m_framesetOk = false;
        // Inside a table mode the select gets select-in-table, where table tags can close the
        // select.
        if (m_mode == Mode::InTable || m_mode == Mode::InCaption || m_mode == Mode::InTableBody
            || m_mode == Mode::InRow || m_mode == Mode::InCell)
            m_mode = Mode::InSelectInTable;
        else
            m_mode = Mode::InSelect;
        return false;
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION:
        // An option that is the current node is closed first, so "<option>a<option>b" gives two
        // sibling options.
        if (currentNode() && currentNode()->is(GUMBO_TAG_OPTION))
            popCurrentNode();
        reconstructFormattingElements();
        insertHtmlElement(token);
        return false;
    case GUMBO_TAG_RB:
    case GUMBO_TAG_RTC:
        // rb and rtc close every implied-end element when a ruby is in scope; rp and rt leave an
        // open rtc alone so they nest inside it.
        if (hasInScope(GUMBO_TAG_RUBY, DefaultScope))
            generateImpliedEndTags();
        insertHtmlElement(token);
        return false;
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
        if (hasInScope(GUMBO_TAG_RUBY, DefaultScope))
            generateImpliedEndTags(GUMBO_TAG_RTC);
        insertHtmlElement(token);
        return false;
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_SVG: {
        reconstructFormattingElements();
        // Attribute names are adjusted for the namespace before the element is created from the
        // token.
        Namespace ns = token.tag == GUMBO_TAG_MATH ? Namespace::MathMl : Namespace::Svg;
        if (ns == Namespace::MathMl)
            adjustMathMlAttributes(token.attributes);
        else
            adjustSvgAttributes(token.attributes);
        adjustForeignAttributes(token.attributes);
        insertForeignElement(token, ns);
        // A self-closing foreign element is popped at once and its flag acknowledged.
        if (token.selfClosing) {
            popCurrentNode();
            token.selfClosingAcknowledged = true;
        }
        return false;
    }
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
        // Table parts, frame and head start tags are ignored in body.
        return false;
    default:
        // Any other tag reconstructs formatting and is inserted as an ordinary element.
        reconstructFormattingElements();
        insertHtmlElement(token);
        return false;
    }
}

// AD-HOC: isindex expands into a small search form, as the standard once said and as the
// reference parser still does (the standard now treats it as an unknown element).
void TreeBuilder::insertIsindex(Token& token)
{
    // Like a form start tag, isindex is ignored while a form pointer is set outside a template.
    if (m_formElement && !hasTemplateOnStack())
        return;
    token.selfClosingAcknowledged = true;
    m_framesetOk = false;
    if (hasInScope(GUMBO_TAG_P, ButtonScope))
        closePElement();
    // The attributes are moved out and sorted: action goes to the form, prompt replaces the
    // default label text, name is dropped, and every other attribute goes to the input, which
    // always gets name="isindex" appended.
    std::vector<Attribute> attributes = std::move(token.attributes);
    token.attributes.clear();
    auto makeToken = [&](Tag tag) {
        Token part;
        part.type = TokenType::StartTag;
        part.tag = tag;
        part.name = tagName(tag);
        part.position = token.position;
        return part;
    };
    Token form = makeToken(GUMBO_TAG_FORM);
    std::string prompt = "This is a searchable index. Enter search keywords: ";
    Token input = makeToken(GUMBO_TAG_INPUT);
    for (Attribute& attribute : attributes) {
        if (attribute.name == "action")
            form.attributes.push_back(attribute);
        else if (attribute.name == "prompt")
            prompt = attribute.value;
        else if (attribute.name != "name")
            input.attributes.push_back(attribute);
    }
    input.attributes.push_back(Attribute { "name", "isindex" });
    // The result is a form holding an hr, a label with the prompt text and the input, then a
    // second hr. Each hr and the input are popped right after insertion, the pop after the input
    // closes the label, and the last pop closes the form.
    Node* formElement = insertHtmlElement(form);
    if (!hasTemplateOnStack())
        m_formElement = formElement;
    Token hr = makeToken(GUMBO_TAG_HR);
    insertHtmlElement(hr);
    popCurrentNode();
    Token label = makeToken(GUMBO_TAG_LABEL);
    insertHtmlElement(label);
    insertCharacters(prompt, token.position, false);
    insertHtmlElement(input);
    popCurrentNode();
    popCurrentNode();
    Token secondHr = makeToken(GUMBO_TAG_HR);
    insertHtmlElement(secondHr);
    popCurrentNode();
    popCurrentNode();
    // The form pointer is cleared again, so a later form start tag is not blocked by this form.
    if (!hasTemplateOnStack())
        m_formElement = nullptr;
}

// End tags in body, chosen by tag; of these only the html end tag asks for reprocessing.
bool TreeBuilder::inBodyEndTag(Token& token)
{
    switch (token.tag) {
    case GUMBO_TAG_TEMPLATE:
        return inHead(token);
    case GUMBO_TAG_BODY:
        if (!hasInScope(GUMBO_TAG_BODY, DefaultScope))
            return false;
        // A body end tag only switches to AfterBody; the body and everything inside it stay on the
        // stack.
        m_mode = Mode::AfterBody;
        return false;
    case GUMBO_TAG_HTML:
        if (!hasInScope(GUMBO_TAG_BODY, DefaultScope))
            return false;
        // Same as the body end tag, and then the token is reprocessed in AfterBody, which moves on
        // to AfterAfterBody.
        m_mode = Mode::AfterBody;
        return true;
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
        // The tag is ignored unless a same-tag element is in scope; otherwise everything down to
        // and including that element is popped. For example, "<div><p>x</div>" also closes the p.
        if (!hasInScope(token.tag, DefaultScope))
            return false;
        generateImpliedEndTags();
        popUntilTag(token.tag);
        return false;
    case GUMBO_TAG_FORM:
        if (!hasTemplateOnStack()) {
            // Outside templates the form pointer is cleared whatever happens next. The form is
            // removed from the stack even when it is not the current node, so elements opened
            // inside it stay open.
            Node* form = m_formElement;
            m_formElement = nullptr;
            if (!form || !hasNodeInScope(form, DefaultScope))
                return false;
            generateImpliedEndTags();
            removeFromOpenElements(form);
        } else {
            if (!hasInScope(GUMBO_TAG_FORM, DefaultScope))
                return false;
            generateImpliedEndTags();
            // AD-HOC: the form is closed only when it is the current node by now; otherwise
            // the tag is dropped, as in the reference parser.
            if (currentNode()->is(GUMBO_TAG_FORM))
                popCurrentNode();
        }
        return false;
    case GUMBO_TAG_P:
        // With no p in button scope an empty p is made first, so a stray "</p>" yields "<p></p>".
        if (!hasInScope(GUMBO_TAG_P, ButtonScope))
            insertImpliedElement(GUMBO_TAG_P);
        closePElement();
        return false;
    case GUMBO_TAG_LI:
        // In list item scope an li beyond an enclosing ol or ul is not found, so the end tag is
        // ignored.
        if (!hasInScope(GUMBO_TAG_LI, ListItemScope))
            return false;
        generateImpliedEndTags(GUMBO_TAG_LI);
        popUntilTag(GUMBO_TAG_LI);
        return false;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
        if (!hasInScope(token.tag, DefaultScope))
            return false;
        generateImpliedEndTags(token.tag);
        popUntilTag(token.tag);
        return false;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: {
        bool inScope = false;
        // Any open heading in scope lets any heading end tag close it, so "<h1>a</h2>" closes the
        // h1.
        for (Tag heading : kHeadingList)
            inScope = inScope || hasInScope(heading, DefaultScope);
        if (!inScope)
            return false;
        generateImpliedEndTags();
        popUntilOneOf(kHeadingList, 6);
        return false;
    }
    case GUMBO_TAG_A:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
        adoptionAgency(token);
        return false;
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
        // AD-HOC: the reference parser looks for these in table scope, so an applet, marquee
        // or object between them does not hide the element.
        if (!hasInScope(token.tag, TableScope))
            return false;
        generateImpliedEndTags();
        popUntilTag(token.tag);
        // The marker pushed by the start tag and the formatting entries after it are cleared.
        clearFormattingToLastMarker();
        return false;
    case GUMBO_TAG_BR: {
        // A parse error: handled as a br start tag without attributes.
        // AD-HOC: unlike a real br start tag it leaves frameset-ok alone, as the reference
        // parser does.
        reconstructFormattingElements();
        // A fresh token is built so the br gets no attributes, only the end tag's position.
        Token br;
        br.type = TokenType::StartTag;
        br.tag = GUMBO_TAG_BR;
        br.name = "br";
        br.position = token.position;
        insertHtmlElement(br);
        popCurrentNode();
        return false;
    }
    default:
        // All other end tags are matched against the stack by anyOtherEndTag, whose result is
        // passed on.
        return anyOtherEndTag(token);
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incdata
bool TreeBuilder::text(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // In this mode all characters go into the open raw-text element as they come.
        insertCharacters(token.text(), token.position, token.cdata);
        return false;
    case TokenType::EndOfFile:
        // End of file inside a raw-text element closes it, restores the saved mode and reprocesses
        // the end of file there.
        popCurrentNode();
        m_mode = m_originalMode;
        return true;
    case TokenType::EndTag: {
        // Any end tag closes the current element; only a script end tag on an open script records
        // it in m_finishedScript.
        Node* node = currentNode();
        if (token.tag == GUMBO_TAG_SCRIPT && node && node->is(GUMBO_TAG_SCRIPT))
            m_finishedScript = node;
        popCurrentNode();
        m_mode = m_originalMode;
        return false;
    }
    default:
        return false;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-afterbody
bool TreeBuilder::afterBody(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // Whitespace follows the in-body rules and stays; other text returns to InBody below.
        if (whitespaceInBody(token))
            return false;
        break;
    case TokenType::Comment:
        // Comments after the body go to the root element, the first on the stack, or to the
        // document when the stack is empty.
        insertComment(token, m_openElements.empty() ? m_document.get() : m_openElements[0]);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML)
            return inBody(token);
        break;
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_HTML) {
            m_mode = Mode::AfterAfterBody;
            return false;
        }
        break;
    case TokenType::EndOfFile:
        finish();
        return false;
    default:
        break;
    }
    // Anything else goes back to InBody and is reprocessed, so content after "</body>" still lands
    // in the body.
    m_mode = Mode::InBody;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inframeset
bool TreeBuilder::inFrameset(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        // Only whitespace characters are kept; any other characters are dropped.
        insertWhitespaceOnly(token);
        return false;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::StartTag:
        switch (token.tag) {
        case GUMBO_TAG_HTML:
            return inBody(token);
        case GUMBO_TAG_FRAMESET:
            insertHtmlElement(token);
            return false;
        case GUMBO_TAG_FRAME:
            insertHtmlElement(token);
            popCurrentNode();
            token.selfClosingAcknowledged = true;
            return false;
        case GUMBO_TAG_NOFRAMES:
            return inHead(token);
        default:
            // Other start tags are ignored in a frameset.
            return false;
        }
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_FRAMESET) {
            // A frameset end tag is ignored when the current node is the html root. Otherwise the
            // frameset is popped, and the mode changes only when the new current node is not a
            // frameset. For example, "<frameset><frameset></frameset>" stays in InFrameset for the
            // outer one.
            if (currentNode() && currentNode()->is(GUMBO_TAG_HTML))
                return false;
            popCurrentNode();
            if (currentNode() && !currentNode()->is(GUMBO_TAG_FRAMESET))
                m_mode = Mode::AfterFrameset;
        }
        return false;
    case TokenType::EndOfFile:
        finish();
        return false;
    default:
        return false;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-afterframeset
bool TreeBuilder::afterFrameset(Token& token)
{
    switch (token.type) {
    case TokenType::Characters:
        insertWhitespaceOnly(token);
        return false;
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML)
            return inBody(token);
        if (token.tag == GUMBO_TAG_NOFRAMES)
            return inHead(token);
        return false;
    case TokenType::EndTag:
        if (token.tag == GUMBO_TAG_HTML)
            m_mode = Mode::AfterAfterFrameset;
        return false;
    case TokenType::EndOfFile:
        finish();
        return false;
    default:
        return false;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-after-after-body-insertion-mode
bool TreeBuilder::afterAfterBody(Token& token)
{
    switch (token.type) {
    case TokenType::Comment:
        // Comments after the root closes go to the document.
        insertComment(token, m_document.get());
        return false;
    case TokenType::Doctype:
        // Doctype tokens follow the in-body rules, which ignore them.
        return inBody(token);
    case TokenType::Characters:
        if (whitespaceInBody(token))
            return false;
        break;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML)
            return inBody(token);
        break;
    case TokenType::EndOfFile:
        finish();
        return false;
    default:
        break;
    }
    // Anything else goes back to InBody and is reprocessed there.
    m_mode = Mode::InBody;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#the-after-after-frameset-insertion-mode
bool TreeBuilder::afterAfterFrameset(Token& token)
{
    switch (token.type) {
    case TokenType::Comment:
        insertComment(token, m_document.get());
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::Characters:
        // AD-HOC: whitespace is inserted as it is, without reconstructing formatting elements
        // as the "in body" rules would, as in the reference parser; anything else is ignored.
        insertWhitespaceOnly(token);
        return false;
    case TokenType::StartTag:
        if (token.tag == GUMBO_TAG_HTML)
            return inBody(token);
        if (token.tag == GUMBO_TAG_NOFRAMES)
            return inHead(token);
        return false;
    case TokenType::EndOfFile:
        finish();
        return false;
    default:
        return false;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inforeign
bool TreeBuilder::foreignContent(Token& token)
{
    // HTML tags whose start tag ends foreign content; font is tested separately below, as it
    // breaks out only with certain attributes.
    static const TagSet breakout { GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
        GUMBO_TAG_BR, GUMBO_TAG_CENTER, GUMBO_TAG_CODE, GUMBO_TAG_DD, GUMBO_TAG_DIV, GUMBO_TAG_DL,
        GUMBO_TAG_DT, GUMBO_TAG_EM, GUMBO_TAG_EMBED, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
        GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEAD, GUMBO_TAG_HR, GUMBO_TAG_I, GUMBO_TAG_IMG, GUMBO_TAG_LI,
        GUMBO_TAG_LISTING, GUMBO_TAG_MENU, GUMBO_TAG_META, GUMBO_TAG_NOBR, GUMBO_TAG_OL, GUMBO_TAG_P,
        GUMBO_TAG_PRE, GUMBO_TAG_RUBY, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRONG,
        GUMBO_TAG_STRIKE, GUMBO_TAG_SUB, GUMBO_TAG_SUP, GUMBO_TAG_TABLE, GUMBO_TAG_TT, GUMBO_TAG_U,
        GUMBO_TAG_UL, GUMBO_TAG_VAR };
    switch (token.type) {
    case TokenType::Characters: {
        std::string_view text = token.text();
        if (!text.empty() && text[0] == '\0') {
            // AD-HOC: the replacement character of a NUL leaves a whitespace node whitespace,
            // as in the reference parser.
            NodeType type = m_pendingText.empty() ? NodeType::Whitespace : m_pendingTextType;
            insertCharacters("\xEF\xBF\xBD", token.position, token.cdata);
            m_pendingTextType = type;
            return false;
        }
        insertCharacters(text, token.position, token.cdata);
        // Non-whitespace text rules out a later frameset here too.
        if (!isAllWhitespace(text))
            m_framesetOk = false;
        return false;
    }
    case TokenType::Comment:
        insertComment(token);
        return false;
    case TokenType::Doctype:
        return false;
    case TokenType::StartTag: {
        // font breaks out only when it has a color, face or size attribute.
        bool breaksOut = breakout.has(token.tag)
            || (token.tag == GUMBO_TAG_FONT
                && (token.attribute("color") || token.attribute("face") || token.attribute("size")));
        if (breaksOut) {
            // A parse error: leave foreign content and handle the tag as HTML.
            do {
                // At least one element is popped, then popping goes on until the current node is
                // an HTML element or an integration point; the caller then reprocesses the tag.
                popCurrentNode();
            } while (currentNode() && currentNode()->ns() != Namespace::Html
                && !isMathMLTextIntegrationPoint(currentNode()) && !isHtmlIntegrationPoint(currentNode()));
            return true;
        }
        // The new element takes the namespace of the current node, so an element inside svg
        // becomes SVG, and its attributes are adjusted for that namespace.
        Namespace ns = adjustedCurrentNode()->ns();
        if (ns == Namespace::MathMl)
            adjustMathMlAttributes(token.attributes);
        else if (ns == Namespace::Svg)
            adjustSvgAttributes(token.attributes);
        adjustForeignAttributes(token.attributes);
        insertForeignElement(token, ns);
        if (token.selfClosing) {
            popCurrentNode();
            token.selfClosingAcknowledged = true;
        }
        return false;
    }
    case TokenType::EndTag: {
        // End tags walk the stack from the top and compare names ignoring ASCII case; a match pops
        // everything down to it. With body, svg, g on top, "</G>" pops the g. For "</div>",
        // neither g nor svg matches, the next node down is the HTML body, and the tag goes to the
        // rules of the current mode.
        int i = static_cast<int>(m_openElements.size()) - 1;
        Node* node = m_openElements[i];
        for (;;) {
            // Reaching the bottom element drops the tag; this also means the walk relies on at
            // least one open element.
            if (i == 0)
                return false;
            // AD-HOC: an end tag with anything after its name never matches a foreign element,
            // as in the reference parser (which compares the whole text inside the tag).
            if (!token.hasExtras && equalsIgnoringAsciiCase(node->name(), token.name)) {
                popUntilNode(node);
                return false;
            }
            node = m_openElements[--i];
            if (node->ns() == Namespace::Html)
                return processInMode(m_mode, token);
        }
    }
    default:
        return false;
    }
}

} // namespace vesko::html

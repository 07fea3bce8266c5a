/*
 * Builds a node tree from tokenizer tokens by the HTML tree construction rules. processToken takes
 * each token, dispatch sends it either to the handler of the current insertion mode or to the
 * foreign content rules, and updateTokenizer then tells the tokenizer whether the adjusted current
 * node lies outside the HTML namespace. The methods share the stack of open elements, the list of
 * active formatting elements (null entries are markers), the insertion mode and a pending text
 * buffer. Characters are only buffered by insertCharacters and become a node in flushText, which
 * every element insertion and stack pop calls first, so text lands under whatever the current node
 * is then. After finish, no further token is accepted.
 */
#include "rt2/script/html/TreeBuilder.h"

#include "rt2/script/html/ForeignContent.h"
#include "rt2/script/html/Tokenizer.h"
#include "rt2/script/html/TreeBuilderSupport.h"

namespace vesko::html {

using namespace tree;

// The tokenizer is kept so that mode handlers can switch its state and foreign-content flag. The
// document node exists from the start so that appropriatePlace has a parent while the stack is
// empty.
TreeBuilder::TreeBuilder(Tokenizer& tokenizer)
    : m_tokenizer(tokenizer)
    , m_document(Node::createDocument())
{
}

TreeBuilder::~TreeBuilder() = default;

// Returns the reprocess flag from the mode handler, meaning the same token must be fed again, and
// false for every token once finish has run.
bool TreeBuilder::processToken(Token& token)
{
    if (m_finished)
        return false;
    // Points at the caller's token, so it is only meaningful while that token is handled;
    // insertImpliedElement takes its position from it.
    m_currentToken = &token;
    if (m_ignoreNextLineFeed) {
        // https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inbody (pre, listing, textarea)
        m_ignoreNextLineFeed = false;
        // The newline is skipped by moving dataStart and the source position, so text() shrinks.
        // For example "\nabc" becomes "abc". A token that was only "\n" is left empty and is not
        // dispatched at all.
        if (token.type == TokenType::Characters && !token.text().empty() && token.text()[0] == '\n') {
            advancePosition(token.position, "\n");
            token.dataStart++;
            if (token.text().empty())
                return false;
        }
    }
    bool reprocess = dispatch(token);
    // Runs after dispatch because the handler may have pushed or popped foreign elements; the flag
    // must describe the stack as this token left it.
    updateTokenizer();
    return reprocess;
}

void TreeBuilder::updateTokenizer()
{
    Node* node = adjustedCurrentNode();
    m_tokenizer.setForeignContent(node && node->ns() != Namespace::Html);
}

// https://html.spec.whatwg.org/multipage/parsing.html#tree-construction-dispatcher
bool TreeBuilder::dispatch(Token& token)
{
    Node* node = adjustedCurrentNode();
    // The HTML rules apply when the stack is empty, when the adjusted current node is in the HTML
    // namespace, and always for end of file.
    if (!node || node->ns() == Namespace::Html || token.type == TokenType::EndOfFile)
        return processInMode(m_mode, token);
    bool start = token.type == TokenType::StartTag;
    bool characters = token.type == TokenType::Characters;
    // At a MathML text integration point, characters and every start tag except mglyph and
    // malignmark use the HTML rules.
    if (isMathMLTextIntegrationPoint(node)
        && ((start && token.tag != GUMBO_TAG_MGLYPH && token.tag != GUMBO_TAG_MALIGNMARK) || characters))
        return processInMode(m_mode, token);
    // An svg start tag inside a MathML annotation-xml is handled by the HTML rules, which then
    // insert it as a foreign element.
    if (node->ns() == Namespace::MathMl && node->tag() == GUMBO_TAG_ANNOTATION_XML && start
        && token.tag == GUMBO_TAG_SVG)
        return processInMode(m_mode, token);
    if (isHtmlIntegrationPoint(node) && (start || characters))
        return processInMode(m_mode, token);
    // Every remaining token inside SVG or MathML goes to the foreign content rules.
    return foreignContent(token);
}

bool TreeBuilder::processInMode(Mode mode, Token& token)
{
    // Maps each mode to its handler and returns that handler's reprocess flag unchanged.
    switch (mode) {
    case Mode::Initial:
        return initial(token);
    case Mode::BeforeHtml:
        return beforeHtml(token);
    case Mode::BeforeHead:
        return beforeHead(token);
    case Mode::InHead:
        return inHead(token);
    case Mode::InHeadNoscript:
        return inHeadNoscript(token);
    case Mode::AfterHead:
        return afterHead(token);
    case Mode::InBody:
        return inBody(token);
    case Mode::Text:
        return text(token);
    case Mode::InTable:
        return inTable(token);
    case Mode::InTableText:
        return inTableText(token);
    case Mode::InCaption:
        return inCaption(token);
    case Mode::InColumnGroup:
        return inColumnGroup(token);
    case Mode::InTableBody:
        return inTableBody(token);
    case Mode::InRow:
        return inRow(token);
    case Mode::InCell:
        return inCell(token);
    case Mode::InSelect:
        return inSelect(token);
    case Mode::InSelectInTable:
        return inSelectInTable(token);
    case Mode::InTemplate:
        return inTemplate(token);
    case Mode::AfterBody:
        return afterBody(token);
    case Mode::InFrameset:
        return inFrameset(token);
    case Mode::AfterFrameset:
        return afterFrameset(token);
    case Mode::AfterAfterBody:
        return afterAfterBody(token);
    case Mode::AfterAfterFrameset:
        return afterAfterFrameset(token);
    }
    // Reached only for a value outside the enumerators; the token is then dropped without
    // reprocessing.
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#stop-parsing
void TreeBuilder::finish()
{
    // A second call does nothing, so finish may be called more than once.
    if (m_finished)
        return;
    // The text is flushed before the stack is cleared, because with an empty stack
    // appropriatePlace yields the document, and flushText discards text placed there.
    flushText();
    m_openElements.clear();
    m_formatting.clear();
    m_finished = true;
}

// ---------------------------------------------------------------------------------------
// Text and nodes

// AD-HOC: characters collect into one pending text node that is inserted when the next node
// is inserted or an element is popped, and a new text node is never merged into a text
// sibling; the node is whitespace while all its characters are, CDATA or text by the kind
// of the last other characters. This is the tree that the reference parser builds.
void TreeBuilder::insertCharacters(std::string_view text, const SourcePosition& position, bool cdata)
{
    if (text.empty())
        return;
    // The first piece of a run fixes the node's position and starts it as whitespace.
    if (m_pendingText.empty()) {
        m_pendingTextPosition = position;
        m_pendingTextType = NodeType::Whitespace;
    }
    m_pendingText.append(text);
    // Only a piece holding non-whitespace changes the type, and the last such piece wins: " " then
    // "a" gives Text, and a later CDATA piece "x" turns the run into CData, while a later "  "
    // changes nothing.
    if (!isAllWhitespace(text))
        m_pendingTextType = cdata ? NodeType::CData : NodeType::Text;
}

void TreeBuilder::flushText()
{
    if (m_pendingText.empty())
        return;
    // The place goes through appropriatePlace, so pending text is foster parented like an element
    // when a table is current.
    InsertionPlace place = appropriatePlace();
    if (place.parent->type() == NodeType::Document) {
        // A document takes no text.
        m_pendingText.clear();
        return;
    }
    auto node = Node::createCharacterData(m_pendingTextType, std::move(m_pendingText));
    node->setPosition(m_pendingTextPosition);
    // The buffer was moved from, which leaves its contents unspecified; clearing it makes the next
    // insertCharacters see an empty run and start a new one.
    m_pendingText.clear();
    insertNode(std::move(node), place);
}

// Takes the leading whitespace of a character token (inserting it when asked); true when
// nothing is left of the token.
bool TreeBuilder::consumeLeadingWhitespace(Token& token, bool insert)
{
    // For "  \nab" the count is 3: the three whitespace characters are inserted when asked, text()
    // becomes "ab" and false is returned. A token with no leading whitespace, even an empty one,
    // also returns false.
    std::string_view text = token.text();
    size_t count = 0;
    while (count < text.size() && isWhitespaceChar(text[count]))
        count++;
    if (count == 0)
        return false;
    if (insert)
        insertCharacters(text.substr(0, count), token.position, token.cdata);
    advancePosition(token.position, text.substr(0, count));
    token.dataStart += count;
    return token.text().empty();
}

// Modes that keep only whitespace (frameset modes) insert the whitespace of a run.
void TreeBuilder::insertWhitespaceOnly(Token& token)
{
    // Every whitespace character of the run is kept wherever it occurs and everything else is
    // dropped, so "a b\n" inserts " \n". The token itself is not advanced.
    std::string_view text = token.text();
    SourcePosition position = token.position;
    std::string whitespace;
    for (char c : text) {
        if (isWhitespaceChar(c))
            whitespace.push_back(c);
    }
    insertCharacters(whitespace, position, false);
}

// The leading whitespace of a run handled with the "in body" rules (after body modes); true
// when nothing is left of the token.
bool TreeBuilder::whitespaceInBody(Token& token)
{
    // Works like consumeLeadingWhitespace with insertion, except that the formatting elements are
    // reconstructed first, as the in body rules require for character tokens.
    std::string_view text = token.text();
    size_t count = 0;
    while (count < text.size() && isWhitespaceChar(text[count]))
        count++;
    if (count == 0)
        return false;
    reconstructFormattingElements();
    insertCharacters(text.substr(0, count), token.position, token.cdata);
    advancePosition(token.position, text.substr(0, count));
    token.dataStart += count;
    return token.text().empty();
}

// https://html.spec.whatwg.org/multipage/parsing.html#appropriate-place-for-inserting-a-node
TreeBuilder::InsertionPlace TreeBuilder::appropriatePlace(Node* overrideTarget) const
{
    Node* target = overrideTarget ? overrideTarget : currentNode();
    // With no open elements a node goes straight into the document.
    if (!target)
        return { m_document.get(), nullptr };
    static const TagSet fosterTargets { GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
        GUMBO_TAG_TR };
    // Foster parenting applies only when it is switched on and the target is an HTML table, tbody,
    // tfoot, thead or tr.
    if (m_fosterParenting && isHtmlIn(target, fosterTargets)) {
        int lastTemplate = -1, lastTable = -1;
        // Scans from the top for the nearest template and the nearest table on the stack.
        for (int i = static_cast<int>(m_openElements.size()) - 1; i >= 0; --i) {
            if (lastTemplate < 0 && m_openElements[i]->is(GUMBO_TAG_TEMPLATE))
                lastTemplate = i;
            if (lastTable < 0 && m_openElements[i]->is(GUMBO_TAG_TABLE))
                lastTable = i;
        }
        // A template above the nearest table, or a template with no table at all, takes the node
        // as its last child.
        if (lastTemplate >= 0 && (lastTable < 0 || lastTemplate > lastTable))
            return { m_openElements[lastTemplate], nullptr };
        // Without any table the bottom of the stack takes the node.
        if (lastTable < 0)
            return { m_openElements[0], nullptr };
        Node* table = m_openElements[lastTable];
        // A table that has a parent gets the node inserted just before it, in that parent.
        if (table->parent())
            return { table->parent(), table };
        // A table without a parent makes the element just below it on the stack take the node as
        // its last child.
        return { m_openElements[lastTable - 1], nullptr };
    }
    return { target, nullptr };
}

Node* TreeBuilder::insertNode(std::unique_ptr<Node> node, const InsertionPlace& place)
{
    // Ownership of the node passes into place.parent; place.before names the sibling to insert
    // ahead of, and is null in every place except the one before a fostering table.
    return place.parent->insertBefore(std::move(node), place.before);
}

// https://html.spec.whatwg.org/multipage/parsing.html#create-an-element-for-the-token
std::unique_ptr<Node> TreeBuilder::createElementForToken(Token& token, Namespace ns)
{
    std::string name = token.name;
    // SVG element names have their case adjusted before the element is created.
    if (ns == Namespace::Svg)
        adjustSvgTagName(name);
    auto node = Node::createElement(token.tag, ns, std::move(name));
    // The token's attributes are moved into the node and the token's list is then cleared, because
    // a moved-from container has unspecified contents.
    node->attributes() = std::move(token.attributes);
    token.attributes.clear();
    node->setPosition(token.position);
    // The latest created element is recorded on every call, including for elements that are never
    // inserted.
    m_lastCreatedElement = node.get();
    return node;
}

// https://html.spec.whatwg.org/multipage/parsing.html#insert-an-html-element
Node* TreeBuilder::insertHtmlElement(Token& token)
{
    // Flushing first places pending text before the new element, under the node that was current
    // when the text arrived.
    flushText();
    auto element = createElementForToken(token, Namespace::Html);
    Node* node = insertNode(std::move(element), appropriatePlace());
    pushOpenElement(node);
    return node;
}

// https://html.spec.whatwg.org/multipage/parsing.html#insert-a-foreign-element
Node* TreeBuilder::insertForeignElement(Token& token, Namespace ns)
{
    // Same as insertHtmlElement except that the namespace comes from the caller, which also
    // selects the SVG name adjustment.
    flushText();
    auto element = createElementForToken(token, ns);
    Node* node = insertNode(std::move(element), appropriatePlace());
    pushOpenElement(node);
    return node;
}

// An element the parser makes without a start tag of its own (html, head, body, tbody, ...).
Node* TreeBuilder::insertImpliedElement(Tag tag)
{
    flushText();
    // An implied element has the canonical tag name, no attributes, and the position of the token
    // that caused it, or a default position before any token.
    auto element = Node::createElement(tag, Namespace::Html, tagName(tag));
    element->setPosition(m_currentToken ? m_currentToken->position : SourcePosition());
    Node* node = insertNode(std::move(element), appropriatePlace());
    pushOpenElement(node);
    return node;
}

// https://html.spec.whatwg.org/multipage/parsing.html#insert-a-comment
void TreeBuilder::insertComment(Token& token, Node* parent)
{
    flushText();
    auto comment = Node::createCharacterData(NodeType::Comment, std::string(token.text()));
    comment->setPosition(token.position);
    // An explicit parent, such as the document or the html element, takes the comment at its end
    // without foster parenting; otherwise appropriatePlace decides.
    if (parent)
        parent->appendChild(std::move(comment));
    else
        insertNode(std::move(comment), appropriatePlace());
}

// https://html.spec.whatwg.org/multipage/parsing.html#generic-raw-text-element-parsing-algorithm
void TreeBuilder::insertGenericText(Token& token, bool rawText)
{
    insertHtmlElement(token);
    // The tokenizer switches to RAWTEXT or RCDATA for the element's contents, and the saved mode
    // is where Text mode goes back when the element ends.
    m_tokenizer.setState(rawText ? Tokenizer::State::RAWTEXT : Tokenizer::State::RCDATA);
    m_originalMode = m_mode;
    m_mode = Mode::Text;
}

// ---------------------------------------------------------------------------------------
// The stack of open elements

void TreeBuilder::popCurrentNode()
{
    // Flushing first keeps pending text inside the element being closed. An empty stack is left as
    // it is.
    flushText();
    if (!m_openElements.empty())
        m_openElements.pop_back();
}

void TreeBuilder::popUntilTag(Tag tag)
{
    // Pops up to and including the nearest element with the tag; if none is open, the whole stack
    // is emptied.
    flushText();
    while (!m_openElements.empty()) {
        Node* node = m_openElements.back();
        m_openElements.pop_back();
        if (node->is(tag))
            break;
    }
}

void TreeBuilder::popUntilOneOf(const Tag* tags, size_t count)
{
    // Stops after popping the first element whose tag is among the count entries of tags, or when
    // the stack is empty.
    flushText();
    while (!m_openElements.empty()) {
        Node* node = m_openElements.back();
        m_openElements.pop_back();
        for (size_t i = 0; i < count; ++i) {
            if (node->is(tags[i]))
                return;
        }
    }
}

void TreeBuilder::popUntilNode(Node* target)
{
    // Compares by identity, so only that exact node ends the popping, not another with the same
    // tag.
    flushText();
    while (!m_openElements.empty()) {
        Node* node = m_openElements.back();
        m_openElements.pop_back();
        if (node == target)
            break;
    }
}

// AD-HOC: pending text is not inserted first; it goes where the next insertion or pop finds
// the current node, as in the reference parser.
void TreeBuilder::removeFromOpenElements(Node* node)
{
    // Only the entry nearest the top is removed; a node not on the stack changes nothing.
    int index = openElementIndex(node);
    if (index >= 0)
        m_openElements.erase(m_openElements.begin() + index);
}

int TreeBuilder::openElementIndex(const Node* node) const
{
    // Searches from the top, so the highest index is returned, and -1 when the node is absent.
    for (int i = static_cast<int>(m_openElements.size()) - 1; i >= 0; --i) {
        if (m_openElements[i] == node)
            return i;
    }
    return -1;
}

bool TreeBuilder::isInOpenElements(const Node* node) const
{
    return openElementIndex(node) >= 0;
}

namespace {

bool isScopeBoundary(const Node* node, int scope)
{
    // In select scope every element except optgroup and option is a boundary, whatever its
    // namespace.
    if (scope == SelectScope)
        return !(node->is(GUMBO_TAG_OPTGROUP) || node->is(GUMBO_TAG_OPTION));
    if (node->ns() == Namespace::Html) {
        Tag tag = node->tag();
        // Table scope stops only at html, table and template, and never at any foreign element.
        if (scope == TableScope)
            return tag == GUMBO_TAG_HTML || tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TEMPLATE;
        // The other scopes share the default list, and list item and button scope each add their
        // own elements to it.
        if (kDefaultScope.has(tag))
            return true;
        if (scope == ListItemScope)
            return tag == GUMBO_TAG_OL || tag == GUMBO_TAG_UL;
        if (scope == ButtonScope)
            return tag == GUMBO_TAG_BUTTON;
        return false;
    }
    if (scope == TableScope)
        return false;
    // MathML uses its own list, and every other non-HTML element is checked against the SVG list.
    if (node->ns() == Namespace::MathMl)
        return kMathScope.has(node->tag());
    return kSvgScope.has(node->tag());
}

} // namespace

// https://html.spec.whatwg.org/multipage/parsing.html#has-an-element-in-the-specific-scope
bool TreeBuilder::hasInScope(Tag tag, int scope) const
{
    // The tag is tested before the boundary, so an element that is itself a boundary can be found.
    // With html, body, table and tr open, tr is in table scope, while td is not because table
    // stops the search.
    for (auto it = m_openElements.rbegin(); it != m_openElements.rend(); ++it) {
        if ((*it)->is(tag))
            return true;
        if (isScopeBoundary(*it, scope))
            return false;
    }
    return false;
}

bool TreeBuilder::hasNodeInScope(const Node* target, int scope) const
{
    // Same walk as hasInScope, but the match is by node identity rather than by tag.
    for (auto it = m_openElements.rbegin(); it != m_openElements.rend(); ++it) {
        if (*it == target)
            return true;
        if (isScopeBoundary(*it, scope))
            return false;
    }
    return false;
}

bool TreeBuilder::hasTemplateOnStack() const
{
    for (const Node* node : m_openElements) {
        if (node->is(GUMBO_TAG_TEMPLATE))
            return true;
    }
    return false;
}

// https://html.spec.whatwg.org/multipage/parsing.html#generate-implied-end-tags
void TreeBuilder::generateImpliedEndTags(Tag except)
{
    while (!m_openElements.empty()) {
        Node* node = m_openElements.back();
        // Pops while the top is an HTML element whose end tag is implied, stopping at the excepted
        // tag. Each pop flushes pending text into the element being closed.
        if (!isHtmlIn(node, kImpliedEndTags) || node->tag() == except)
            break;
        popCurrentNode();
    }
}

void TreeBuilder::generateImpliedEndTagsThoroughly()
{
    // Same as generateImpliedEndTags but with the wider list and no excepted tag.
    while (!m_openElements.empty() && isHtmlIn(m_openElements.back(), kImpliedEndTagsThoroughly))
        popCurrentNode();
}

// https://html.spec.whatwg.org/multipage/parsing.html#close-a-p-element
void TreeBuilder::closePElement()
{
    // The p itself is excepted from the implied end tags so that popUntilTag is the step that
    // closes it and everything above it.
    generateImpliedEndTags(GUMBO_TAG_P);
    popUntilTag(GUMBO_TAG_P);
}

// https://html.spec.whatwg.org/multipage/parsing.html#close-the-cell
void TreeBuilder::closeCell()
{
    generateImpliedEndTags();
    // The first two entries of kCellList are the tags that end the popping, so the nearest open
    // cell is closed along with everything above it.
    popUntilOneOf(kCellList, 2);
    // Removes the formatting entries back to the marker pushed for this cell.
    clearFormattingToLastMarker();
    m_mode = Mode::InRow;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incaption
// (a caption end tag, and the tokens that act as one).
bool TreeBuilder::closeCaption()
{
    // Returns false so that the caller can ignore the token when no caption is in table scope, and
    // true once the caption is closed.
    if (!hasInScope(GUMBO_TAG_CAPTION, TableScope))
        return false;
    generateImpliedEndTags();
    popUntilTag(GUMBO_TAG_CAPTION);
    clearFormattingToLastMarker();
    m_mode = Mode::InTable;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-incolgroup
// (a colgroup end tag, and the tokens that act as one).
bool TreeBuilder::closeColumnGroup()
{
    // Acts only when colgroup is the current node; otherwise false tells the caller to ignore the
    // token.
    if (!currentNode() || !currentNode()->is(GUMBO_TAG_COLGROUP))
        return false;
    popCurrentNode();
    m_mode = Mode::InTable;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-intr
// (a tr end tag, and the tokens that act as one).
bool TreeBuilder::closeRow()
{
    if (!hasInScope(GUMBO_TAG_TR, TableScope))
        return false;
    // Everything above the nearest tr is popped, then the tr itself, so the mode falls back to
    // table body.
    clearStackBackTo(TableContextRow);
    popCurrentNode();
    m_mode = Mode::InTableBody;
    return true;
}

// https://html.spec.whatwg.org/multipage/parsing.html#clear-the-stack-back-to-a-table-context
void TreeBuilder::clearStackBackTo(int context)
{
    for (;;) {
        Node* node = currentNode();
        // html and template stop the clearing in every context, so the stack never loses its
        // bottom element here.
        if (!node || node->is(GUMBO_TAG_HTML) || node->is(GUMBO_TAG_TEMPLATE))
            return;
        if (context == TableContextTable && node->is(GUMBO_TAG_TABLE))
            return;
        if (context == TableContextBody && isHtmlIn(node, kTableSections))
            return;
        if (context == TableContextRow && node->is(GUMBO_TAG_TR))
            return;
        popCurrentNode();
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#reset-the-insertion-mode-appropriately
void TreeBuilder::resetInsertionMode()
{
    // Walks the stack from the top; last marks the bottom entry, for which td, th and head do not
    // choose a mode.
    for (int i = static_cast<int>(m_openElements.size()) - 1; i >= 0; --i) {
        Node* node = m_openElements[i];
        bool last = i == 0;
        // AD-HOC: elements are recognised by tag whatever their namespace (an svg "html" or
        // "select" counts), as in the reference parser.
        switch (node->tag()) {
        case GUMBO_TAG_SELECT:
            if (!last) {
                // Looks below the select for a table, stopping at a template, and never inspects
                // the bottom entry (j > 0).
                for (int j = i - 1; j > 0; --j) {
                    if (m_openElements[j]->is(GUMBO_TAG_TEMPLATE))
                        break;
                    if (m_openElements[j]->is(GUMBO_TAG_TABLE)) {
                        m_mode = Mode::InSelectInTable;
                        return;
                    }
                }
            }
            m_mode = Mode::InSelect;
            return;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            if (!last) {
                m_mode = Mode::InCell;
                return;
            }
            break;
        case GUMBO_TAG_TR:
            m_mode = Mode::InRow;
            return;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            m_mode = Mode::InTableBody;
            return;
        case GUMBO_TAG_CAPTION:
            m_mode = Mode::InCaption;
            return;
        case GUMBO_TAG_COLGROUP:
            m_mode = Mode::InColumnGroup;
            return;
        case GUMBO_TAG_TABLE:
            m_mode = Mode::InTable;
            return;
        case GUMBO_TAG_TEMPLATE:
            // With no saved template mode the template is treated as body.
            m_mode = m_templateModes.empty() ? Mode::InBody : m_templateModes.back();
            return;
        case GUMBO_TAG_HEAD:
            if (!last) {
                m_mode = Mode::InHead;
                return;
            }
            break;
        case GUMBO_TAG_BODY:
            m_mode = Mode::InBody;
            return;
        case GUMBO_TAG_FRAMESET:
            m_mode = Mode::InFrameset;
            return;
        case GUMBO_TAG_HTML:
            // Whether a head element has already been made decides between after head and before
            // head.
            m_mode = m_headElement ? Mode::AfterHead : Mode::BeforeHead;
            return;
        default:
            break;
        }
        // A bottom entry matching none of the cases above selects in body.
        if (last) {
            m_mode = Mode::InBody;
            return;
        }
    }
    m_mode = Mode::InBody;
}

bool TreeBuilder::isSpecial(const Node* node) const
{
    // HTML elements use the special list, while MathML reuses its scope list.
    if (node->ns() == Namespace::Html)
        return kSpecial.has(node->tag());
    if (node->ns() == Namespace::MathMl)
        return kMathScope.has(node->tag());
    // AD-HOC: the SVG title element is not special, as in the reference parser.
    return node->tag() == GUMBO_TAG_FOREIGNOBJECT || node->tag() == GUMBO_TAG_DESC;
}

// ---------------------------------------------------------------------------------------
// The list of active formatting elements

int TreeBuilder::formattingIndex(const Node* node) const
{
    // Searches from the end; markers are null and never equal a real node, so the most recent
    // entry for the node is found, or -1.
    for (int i = static_cast<int>(m_formatting.size()) - 1; i >= 0; --i) {
        if (m_formatting[i] == node)
            return i;
    }
    return -1;
}

// https://html.spec.whatwg.org/multipage/parsing.html#push-onto-the-list-of-active-formatting-elements
void TreeBuilder::pushFormattingElement(Node* node)
{
    // The "Noah's Ark" clause: at most three equal elements after the last marker.
    int equal = 0, earliest = -1;
    for (int i = static_cast<int>(m_formatting.size()) - 1; i >= 0; --i) {
        Node* entry = m_formatting[i];
        // Only entries after the last marker count, and the scan stops there.
        if (!entry)
            break;
        // Equal means same tag, namespace, name and attribute count, and each attribute found by
        // name with the same value and namespace.
        if (entry->tag() != node->tag() || entry->ns() != node->ns() || entry->name() != node->name()
            || entry->attributes().size() != node->attributes().size())
            continue;
        bool same = true;
        for (const Attribute& attribute : node->attributes()) {
            const Attribute* other = entry->attribute(attribute.name);
            if (!other || other->value != attribute.value || other->ns != attribute.ns) {
                same = false;
                break;
            }
        }
        if (same) {
            equal++;
            earliest = i;
        }
    }
    // earliest is the lowest matching index. With three equal b entries already after the marker,
    // the oldest is removed, so after the push there are still three.
    if (equal >= 3)
        m_formatting.erase(m_formatting.begin() + earliest);
    m_formatting.push_back(node);
}

// https://html.spec.whatwg.org/multipage/parsing.html#clear-the-list-of-active-formatting-elements-up-to-the-last-marker
void TreeBuilder::clearFormattingToLastMarker()
{
    // Pops entries up to and including the last marker; without a marker the list is emptied.
    while (!m_formatting.empty()) {
        Node* entry = m_formatting.back();
        m_formatting.pop_back();
        if (!entry)
            break;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#reconstruct-the-active-formatting-elements
void TreeBuilder::reconstructFormattingElements()
{
    if (m_formatting.empty())
        return;
    Node* last = m_formatting.back();
    // Nothing is rebuilt when the last entry is a marker or is still open.
    if (!last || isInOpenElements(last))
        return;
    size_t index = m_formatting.size() - 1;
    // Moves back to the oldest entry after the last marker or after the last entry that is still
    // open. For a list of marker, a, b with neither a nor b open, index goes from 2 to 1.
    while (index > 0) {
        Node* entry = m_formatting[index - 1];
        if (!entry || isInOpenElements(entry))
            break;
        index--;
    }
    // AD-HOC: pending text stays pending (the reference parser inserts it later, wherever the
    // current node then is).
    for (; index < m_formatting.size(); ++index) {
        // Each clone is inserted where appropriatePlace says, so fostering applies; it becomes the
        // current node, so the next clone nests inside it, and it replaces the old entry in the
        // list.
        auto clone = m_formatting[index]->cloneElement();
        Node* node = insertNode(std::move(clone), appropriatePlace());
        pushOpenElement(node);
        m_formatting[index] = node;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#adoption-agency-algorithm
void TreeBuilder::adoptionAgency(Token& token)
{
    Tag subject = token.tag;
    Node* current = currentNode();
    // When the current node has the subject's tag and has no formatting entry, it is just popped.
    if (current && current->is(subject) && formattingIndex(current) < 0) {
        popCurrentNode();
        return;
    }
    // At most eight outer rounds are made for one end tag.
    for (int outer = 0; outer < 8; ++outer) {
        int formattingPosition = -1;
        // Finds the nearest formatting entry with the subject's tag, looking no further back than
        // the last marker.
        for (int i = static_cast<int>(m_formatting.size()) - 1; i >= 0; --i) {
            if (!m_formatting[i])
                break;
            if (m_formatting[i]->is(subject)) {
                formattingPosition = i;
                break;
            }
        }
        // AD-HOC: without a formatting element after the last marker the end tag is dropped,
        // as in the reference parser (the standard handles it as "any other end tag").
        if (formattingPosition < 0)
            return;
        Node* formattingElement = m_formatting[formattingPosition];
        int stackIndex = openElementIndex(formattingElement);
        // An entry whose element is no longer open is dropped from the list and the tag is done.
        if (stackIndex < 0) {
            m_formatting.erase(m_formatting.begin() + formattingPosition);
            return;
        }
        // An open formatting element that is not in default scope leaves the stack and the list
        // unchanged.
        if (!hasNodeInScope(formattingElement, DefaultScope))
            return;
        Node* furthestBlock = nullptr;
        // The furthest block is the lowest special element above the formatting element on the
        // stack.
        for (size_t i = static_cast<size_t>(stackIndex) + 1; i < m_openElements.size(); ++i) {
            if (isSpecial(m_openElements[i])) {
                furthestBlock = m_openElements[i];
                break;
            }
        }
        // With no furthest block, the formatting element and everything above it are popped and
        // its entry is removed.
        if (!furthestBlock) {
            popUntilNode(formattingElement);
            m_formatting.erase(m_formatting.begin() + formattingPosition);
            return;
        }
        // Pending text belongs to the current node, which is about to move.
        flushText();
        // The common ancestor is the element directly below the formatting element on the stack.
        Node* commonAncestor = m_openElements[stackIndex - 1];
        size_t bookmark = static_cast<size_t>(formattingPosition);
        Node* lastNode = furthestBlock;
        // The clones made below are not in the tree until the chain is inserted at the end;
        // floating owns the top of that chain.
        std::unique_ptr<Node> floating;
        // The chain's current top is detached from the tree when it still has a parent, as the
        // furthest block does at first; otherwise it is the clone held in floating.
        auto takeLastNode = [&]() { return lastNode->parent() ? lastNode->detach() : std::move(floating); };
        int nodeIndex = openElementIndex(furthestBlock);
        for (int inner = 1;; ++inner) {
            // nodeIndex walks down from the furthest block; erasing a stack entry at nodeIndex
            // only shifts entries above it, so the next decrement still reaches the next lower
            // node.
            nodeIndex--;
            Node* node = m_openElements[nodeIndex];
            if (node == formattingElement)
                break;
            int nodeFormatting = formattingIndex(node);
            if (inner > 3 && nodeFormatting >= 0) {
                // AD-HOC: the node leaves the list but stays open, as in the reference parser
                // (the standard also takes it off the stack).
                m_formatting.erase(m_formatting.begin() + nodeFormatting);
                // Removing a list entry before the bookmark moves the bookmark down by one so that
                // it keeps its place.
                if (static_cast<size_t>(nodeFormatting) < bookmark)
                    bookmark--;
                continue;
            }
            // A node with no formatting entry leaves the stack and is not cloned.
            if (nodeFormatting < 0) {
                m_openElements.erase(m_openElements.begin() + nodeIndex);
                continue;
            }
            auto clone = node->cloneElement();
            Node* replacement = clone.get();
            // The clone takes the node's place in both the list and the stack, while the original
            // stays in the tree.
            m_formatting[nodeFormatting] = replacement;
            m_openElements[nodeIndex] = replacement;
            if (lastNode == furthestBlock)
                bookmark = static_cast<size_t>(nodeFormatting) + 1;
            // takeLastNode moves the old chain out of floating before floating is given the new
            // clone, so the chain is never lost.
            replacement->appendChild(takeLastNode());
            floating = std::move(clone);
            lastNode = replacement;
        }
        // The chain top, or the furthest block itself when nothing was cloned, goes where
        // appropriatePlace puts it for the common ancestor, so a table there causes foster
        // parenting.
        insertNode(takeLastNode(), appropriatePlace(commonAncestor));
        auto clone = formattingElement->cloneElement();
        Node* newElement = clone.get();
        // The new formatting element takes all of the furthest block's children and then becomes
        // its only child.
        furthestBlock->moveChildrenTo(*newElement);
        furthestBlock->appendChild(std::move(clone));
        // The old entry is replaced by the new element at the bookmark. For a list of a, b with a
        // as the formatting element and b cloned first, the bookmark becomes 2; removing a makes
        // it 1, so the list ends as b', a'.
        int oldPosition = formattingIndex(formattingElement);
        m_formatting.erase(m_formatting.begin() + oldPosition);
        if (static_cast<size_t>(oldPosition) < bookmark)
            bookmark--;
        if (bookmark > m_formatting.size())
            bookmark = m_formatting.size();
        m_formatting.insert(m_formatting.begin() + static_cast<std::ptrdiff_t>(bookmark), newElement);
        // On the stack the old formatting element is removed and the new one is placed directly
        // above the furthest block.
        removeFromOpenElements(formattingElement);
        int furthestIndex = openElementIndex(furthestBlock);
        m_openElements.insert(m_openElements.begin() + furthestIndex + 1, newElement);
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#parsing-main-inbody (any other end tag)
bool TreeBuilder::anyOtherEndTag(Token& token)
{
    // Walks down from the top. The first element with the token's tag name is closed after the
    // implied end tags, while a special element reached first makes the token be ignored. Every
    // path returns false, so the token is never reprocessed.
    for (int i = static_cast<int>(m_openElements.size()) - 1; i >= 0; --i) {
        Node* node = m_openElements[i];
        if (sameTagName(node, token)) {
            // An unrecognised name is passed as GUMBO_TAG_LAST rather than GUMBO_TAG_UNKNOWN, so
            // the exception cannot match an element just because it shares the unknown tag value.
            generateImpliedEndTags(token.tag == GUMBO_TAG_UNKNOWN ? GUMBO_TAG_LAST : token.tag);
            popUntilNode(node);
            return false;
        }
        if (isSpecial(node))
            return false;
    }
    return false;
}

} // namespace vesko::html

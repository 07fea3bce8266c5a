#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rt2/script/html/Node.h"
#include "rt2/script/html/Token.h"

namespace vesko::html {

class Tokenizer;

// HTML tree construction, one token per call. The caller feeds tokens from the tokenizer;
// when processToken returns true, the same (possibly shortened) token must be handed in
// again. finish() ends the parse after the end-of-file token.
//
// The tree is the one the system's reference parser builds: where that parser keeps older
// rules of the standard, so does this one (each such place is marked AD-HOC).
//
// https://html.spec.whatwg.org/multipage/parsing.html#tree-construction
class TreeBuilder {
public:
    enum class Mode : uint8_t {
        Initial,
        BeforeHtml,
        BeforeHead,
        InHead,
        InHeadNoscript,
        AfterHead,
        InBody,
        Text,
        InTable,
        InTableText,
        InCaption,
        InColumnGroup,
        InTableBody,
        InRow,
        InCell,
        InSelect,
        InSelectInTable,
        InTemplate,
        AfterBody,
        InFrameset,
        AfterFrameset,
        AfterAfterBody,
        AfterAfterFrameset,
    };

    // The tokenizer is told about state switches (RCDATA, RAWTEXT, script data, PLAINTEXT)
    // and whether CDATA sections are allowed.
    explicit TreeBuilder(Tokenizer& tokenizer);
    ~TreeBuilder();
    TreeBuilder(const TreeBuilder&) = delete;
    TreeBuilder& operator=(const TreeBuilder&) = delete;

    bool processToken(Token& token);
    // Ends the parse: pending text is inserted and the open elements are closed.
    void finish();
    bool finished() const { return m_finished; }

    Node* document() const { return m_document.get(); }
    std::unique_ptr<Node> takeDocument() { return std::move(m_document); }

    // The element most recently created from a start tag.
    Node* lastCreatedElement() const { return m_lastCreatedElement; }
    // The script element whose end tag the last call processed (null otherwise); a page
    // parser runs it before it hands in the next token.
    Node* takeFinishedScript()
    {
        Node* script = m_finishedScript;
        m_finishedScript = nullptr;
        return script;
    }

    Mode mode() const { return m_mode; }
    Node* currentNode() const { return m_openElements.empty() ? nullptr : m_openElements.back(); }

private:
    struct InsertionPlace {
        Node* parent;
        Node* before;
    };

    bool dispatch(Token& token);
    bool processInMode(Mode mode, Token& token);

    bool initial(Token&);
    bool beforeHtml(Token&);
    bool beforeHead(Token&);
    bool inHead(Token&);
    bool inHeadNoscript(Token&);
    bool afterHead(Token&);
    bool inBody(Token&);
    bool inBodyStartTag(Token&);
    bool inBodyEndTag(Token&);
    void insertIsindex(Token&);
    bool text(Token&);
    bool inTable(Token&);
    bool inTableText(Token&);
    bool inCaption(Token&);
    bool inColumnGroup(Token&);
    bool inTableBody(Token&);
    bool inRow(Token&);
    bool inCell(Token&);
    bool inSelect(Token&);
    bool inSelectInTable(Token&);
    bool inTemplate(Token&);
    bool afterBody(Token&);
    bool inFrameset(Token&);
    bool afterFrameset(Token&);
    bool afterAfterBody(Token&);
    bool afterAfterFrameset(Token&);
    bool foreignContent(Token&);

    // Text.
    void insertCharacters(std::string_view text, const SourcePosition& position, bool cdata);
    void flushText();
    bool consumeLeadingWhitespace(Token& token, bool insert);
    void insertWhitespaceOnly(Token& token);
    bool whitespaceInBody(Token& token);

    // Nodes.
    InsertionPlace appropriatePlace(Node* overrideTarget = nullptr) const;
    Node* insertNode(std::unique_ptr<Node> node, const InsertionPlace& place);
    std::unique_ptr<Node> createElementForToken(Token& token, Namespace ns);
    Node* insertHtmlElement(Token& token);
    Node* insertForeignElement(Token& token, Namespace ns);
    Node* insertImpliedElement(Tag tag);
    void insertComment(Token& token, Node* parent = nullptr);
    void insertGenericText(Token& token, bool rawText);

    // The stack of open elements.
    void pushOpenElement(Node* node) { m_openElements.push_back(node); }
    void popCurrentNode();
    void popUntilTag(Tag tag);
    void popUntilOneOf(const Tag* tags, size_t count);
    void popUntilNode(Node* node);
    void removeFromOpenElements(Node* node);
    bool isInOpenElements(const Node* node) const;
    int openElementIndex(const Node* node) const;
    bool hasInScope(Tag tag, int scope) const;
    bool hasNodeInScope(const Node* node, int scope) const;
    bool hasTemplateOnStack() const;
    void generateImpliedEndTags(Tag except = GUMBO_TAG_LAST);
    void generateImpliedEndTagsThoroughly();
    void closePElement();
    void closeCell();
    // The closing steps the table modes share; each returns false, changing nothing, when
    // there is no such element to close (the token that asked for it is then ignored).
    bool closeCaption();
    bool closeColumnGroup();
    bool closeRow();
    void clearStackBackTo(int context);
    void resetInsertionMode();

    // The list of active formatting elements (null entries are markers).
    void pushFormattingElement(Node* node);
    void insertFormattingMarker() { m_formatting.push_back(nullptr); }
    void clearFormattingToLastMarker();
    void reconstructFormattingElements();
    int formattingIndex(const Node* node) const;
    void adoptionAgency(Token& token);
    bool anyOtherEndTag(Token& token);

    Node* adjustedCurrentNode() const { return currentNode(); }
    void updateTokenizer();
    void setQuirksModeFromDoctype(const Token& token);
    bool isSpecial(const Node* node) const;

    Tokenizer& m_tokenizer;
    std::unique_ptr<Node> m_document;
    std::vector<Node*> m_openElements;
    std::vector<Node*> m_formatting;
    std::vector<Mode> m_templateModes;
    // Nodes taken out of the tree by the parser (the body replaced by a frameset); kept until
    // the builder goes, as the list of active formatting elements may still name them.
    std::vector<std::unique_ptr<Node>> m_removedNodes;
    Node* m_headElement { nullptr };
    Node* m_formElement { nullptr };
    Node* m_lastCreatedElement { nullptr };
    Node* m_finishedScript { nullptr };
    Mode m_mode { Mode::Initial };
    Mode m_originalMode { Mode::Initial };
    bool m_framesetOk { true };
    bool m_fosterParenting { false };
    bool m_ignoreNextLineFeed { false };
    bool m_finished { false };
    // The token being processed; elements the parser makes on its own take its position.
    const Token* m_currentToken { nullptr };

    // Characters waiting to become one text node (inserted before the next node is inserted
    // or an element is popped).
    std::string m_pendingText;
    NodeType m_pendingTextType { NodeType::Whitespace };
    SourcePosition m_pendingTextPosition;
};

} // namespace vesko::html

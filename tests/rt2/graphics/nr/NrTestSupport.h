#pragma once

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/script/bindings/nr/NrBindings.h"

namespace vesko::test {

// Writes nr streams the way the script's writer does (header, aligned doubles, padded texts), so
// tests can state streams plainly and compare them with the script's buffers.
class NrStreamBuilder {
public:
    NrStreamBuilder()
        : m_words { 0, 2 }
    {
    }

    NrStreamBuilder& command(int32_t id, int32_t target)
    {
        ++m_count;
        return i(id).i(target);
    }
    NrStreamBuilder& i(int32_t value)
    {
        m_words.push_back(value);
        return *this;
    }
    NrStreamBuilder& f(float value)
    {
        int32_t word;
        std::memcpy(&word, &value, sizeof word);
        return i(word);
    }
    NrStreamBuilder& d(double value)
    {
        if (m_words.size() & 1)
            m_words.push_back(0);
        int32_t pair[2];
        std::memcpy(pair, &value, sizeof pair);
        return i(pair[0]).i(pair[1]);
    }
    NrStreamBuilder& text(const std::string& value)
    {
        std::vector<int32_t> words(value.size() / 4 + 1, 0);
        std::memcpy(words.data(), value.data(), value.size());
        m_words.insert(m_words.end(), words.begin(), words.end());
        return *this;
    }
    // The stream with its header filled in.
    std::vector<int32_t> words() const
    {
        std::vector<int32_t> out = m_words;
        out[0] = m_count;
        out[1] = static_cast<int32_t>(out.size());
        return out;
    }
    // Runs the stream through nrUpdate.
    void run() const;

private:
    std::vector<int32_t> m_words;
    int32_t m_count { 0 };
};

// A started native renderer (display list and renderer), shut down after the test. Nodes are
// made as the script makes them: through NrNode objects that own them.
class NrTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A node of a script type, owned by an NrNode that the test holds.
    nr::DisplayNode* make(int scriptType);
    template <typename T> T* makeAs(int scriptType) { return static_cast<T*>(make(scriptType)); }
    nr::ContainerNode* container() { return makeAs<nr::ContainerNode>(0); }
    // Lets the script object of `node` go (its node is then queued for deletion).
    void dropOwner(nr::DisplayNode* node);

    std::vector<ObjectRef<NrNode>> owners;
};

} // namespace vesko::test

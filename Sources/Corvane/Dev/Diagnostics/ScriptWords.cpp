/*
 * Looks up the handlers of a word and builds the standard table by letting each group of words
 * register itself in one ScriptWords.
 */
#include "Corvane/Dev/Diagnostics/ScriptWords.h"

#include "Corvane/Dev/Diagnostics/AIWords.h"

namespace corvane {

const ScriptWords::Apply* ScriptWords::apply(const QString& word) const {
    auto it = words_.find(word);
    // An entry made through addRun alone has an empty apply, so finding the word is not enough.
    // The pointer refers into the map and must not outlive it.
    return it != words_.end() && it->second.apply ? &it->second.apply : nullptr;
}

const ScriptWords::Run* ScriptWords::run(const QString& word) const {
    auto it = words_.find(word);
    return it != words_.end() && it->second.run ? &it->second.run : nullptr;
}

ScriptWords ScriptWords::standard() {
    ScriptWords words;
    addRunWords(words);
    addScreenWords(words);
    addParseWords(words);
    addRealScrollWords(words);
    addAIWords(words);
    addToolbarWords(words);
    addPanelWords(words);
    addWidgetWords(words);
    return words;
}

}  // namespace corvane

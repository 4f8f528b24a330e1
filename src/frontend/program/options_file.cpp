/*
 * Gives the path of the options file and cuts its lines into words. ReadOptionsFile asks for the
 * path, then passes each line to SplitOptionsLine and parses the words like a command line.
 * Whether a word is a valid option is decided there, not here.
 */
#include "frontend/program/options_file.h"

#include "machine/files/folders.h"

std::string OptionsFilePath(const std::string& dataDir) {
    return dataDir.empty() ? machine::ReadPath("drellvane.cfg") : dataDir + "/drellvane.cfg";
}

bool SplitOptionsLine(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    // Kept apart from word.empty(), because '' begins a word that is empty and still counts.
    bool inWord = false;
    std::size_t i = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < line.size()) {
        const char c = line[i];
        if (isBlank(c)) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        if (c == '#' && !inWord) break;
        inWord = true;
        if (c == '\'') {
            // A closing quote does not end the word: --record='my demo'.rec gives --record=my
            // demo.rec.
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) {
                error = "the quote ' is not closed";
                return false;
            }
            word.append(line, i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "the quote \" is not closed";
                    return false;
                }
                if (line[i] == '"') break;
                // Stepping over the backslash makes the next line append the escaped quote before
                // the closing test sees it.
                if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                    ++i;
                word += line[i++];
            }
            ++i;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[i + 1];
            i += 2;
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord) words.push_back(word);
    return true;
}

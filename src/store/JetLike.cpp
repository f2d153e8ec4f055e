#include "store/JetLike.h"

#include "text/Utf8.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lexora::store {
namespace {

// Malformed UTF-8 (SQLite hands over what it was given) matches as U+FFFD.
std::u32string Decode(std::string_view s) {
    return text::DecodeUtf8Substituting(s);
}

// Case folding of the Latin letters of the first Unicode block pair (ASCII and Latin-1).
char32_t Fold(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    return c;
}

struct Token {
    enum Kind { Literal, AnyOne, AnyRun, Class } kind = Literal;
    char32_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;

    bool Matches(char32_t c) const {
        switch (kind) {
        case Literal:
            return ch == c;
        case AnyOne:
            return true;
        case Class: {
            bool in = std::any_of(ranges.begin(), ranges.end(),
                                  [c](const auto &r) { return c >= r.first && c <= r.second; });
            return in != negate;
        }
        case AnyRun:
            break;
        }
        return false;
    }
};

struct Pattern {
    std::vector<Token> tokens;
    // %literal% with no other wildcard: a plain substring search.
    bool substring = false;
    std::u32string needle;
};

Pattern Compile(std::string_view patternUtf8) {
    std::u32string p = Decode(patternUtf8);
    Pattern out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        Token t;
        char32_t c = p[i];
        if (c == '%') {
            if (!out.tokens.empty() && out.tokens.back().kind == Token::AnyRun)
                continue;
            t.kind = Token::AnyRun;
        } else if (c == '_') {
            t.kind = Token::AnyOne;
        } else if (c == '[') {
            std::size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos)
                throw LikePatternError();
            t.kind = Token::Class;
            std::size_t j = i + 1;
            if (j < close && p[j] == '!') {
                t.negate = true;
                ++j;
            }
            for (; j < close; ++j) {
                char32_t lo = Fold(p[j]);
                if (j + 2 < close && p[j + 1] == '-') {
                    char32_t hi = Fold(p[j + 2]);
                    t.ranges.emplace_back(std::min(lo, hi), std::max(lo, hi));
                    j += 2;
                } else {
                    t.ranges.emplace_back(lo, lo);
                }
            }
            i = close;
        } else {
            t.ch = Fold(c);
        }
        out.tokens.push_back(std::move(t));
    }
    const auto &tk = out.tokens;
    if (tk.size() >= 2 && tk.front().kind == Token::AnyRun && tk.back().kind == Token::AnyRun &&
        std::all_of(tk.begin() + 1, tk.end() - 1, [](const Token &t) { return t.kind == Token::Literal; })) {
        out.substring = true;
        for (std::size_t i = 1; i + 1 < tk.size(); ++i)
            out.needle.push_back(tk[i].ch);
    }
    return out;
}

bool Match(const Pattern &pattern, std::string_view textUtf8) {
    std::u32string text = Decode(textUtf8);
    for (auto &c : text)
        c = Fold(c);
    if (pattern.substring)
        return text.find(pattern.needle) != std::u32string::npos;
    const auto &tk = pattern.tokens;
    std::size_t ti = 0, pi = 0, starP = std::string::npos, starT = 0;
    while (ti < text.size()) {
        if (pi < tk.size() && tk[pi].kind == Token::AnyRun) {
            starP = pi++;
            starT = ti;
        } else if (pi < tk.size() && tk[pi].Matches(text[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < tk.size() && tk[pi].kind == Token::AnyRun)
        ++pi;
    return pi == tk.size();
}

std::string_view Text(sqlite3_value *v) {
    auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view{};
}

// SQLite calls like(pattern, text) for `text LIKE pattern`.
void LikeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argc == 3) {
        sqlite3_result_error(ctx, "ESCAPE is not supported in a LIKE pattern.", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto *compiled = static_cast<Pattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!compiled) {
        try {
            auto owned = std::make_unique<Pattern>(Compile(Text(argv[0])));
            compiled = owned.get();
            sqlite3_set_auxdata(ctx, 0, owned.release(), [](void *p) { delete static_cast<Pattern *>(p); });
            // SQLite may have dropped the pattern at once; then it is rebuilt on every row.
            if (sqlite3_get_auxdata(ctx, 0) != compiled) {
                auto again = Compile(Text(argv[0]));
                sqlite3_result_int(ctx, Match(again, Text(argv[1])) ? 1 : 0);
                return;
            }
        } catch (const LikePatternError &e) {
            sqlite3_result_error(ctx, e.what(), -1);
            return;
        } catch (const std::bad_alloc &) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    sqlite3_result_int(ctx, Match(*compiled, Text(argv[1])) ? 1 : 0);
}

} // namespace

bool JetLike(std::string_view text, std::string_view pattern) {
    return Match(Compile(pattern), text);
}

struct LikePattern::Compiled {
    Pattern pattern;
};

LikePattern::LikePattern(std::string_view patternUtf8) : compiled_(new Compiled{Compile(patternUtf8)}) {}
LikePattern::~LikePattern() = default;
LikePattern::LikePattern(LikePattern &&) noexcept = default;
LikePattern &LikePattern::operator=(LikePattern &&) noexcept = default;

bool LikePattern::Matches(std::string_view textUtf8) const {
    return Match(compiled_->pattern, textUtf8);
}

std::optional<std::string> LikePattern::AsciiSubstring() const {
    const Pattern &p = compiled_->pattern;
    if (!p.substring)
        return std::nullopt;
    std::string needle;
    for (char32_t c : p.needle) {
        if (c >= 0x80)
            return std::nullopt;
        needle.push_back(static_cast<char>(c)); // already folded to lower case
    }
    return needle;
}

void RegisterJetLike(sqlite3 *db) {
    for (int argc : {2, 3})
        sqlite3_create_function_v2(db, "like", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   LikeFunction, nullptr, nullptr, nullptr);
}

} // namespace lexora::store

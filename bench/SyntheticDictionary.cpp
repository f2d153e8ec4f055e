/*
 * Builds pseudo-random dictionary entries from a seeded Mersenne Twister, so the same count and
 * seed always give the same entries, and writes them out as a dictionary file. SyntheticEntries
 * fills each entry's abbreviation and senses from fixed word, field and character pools.
 * WriteSyntheticDictionary turns those entries into the dictionary table, writes it with the
 * program's password under a ".part" name, then renames it to the requested path.
 */
#include "SyntheticDictionary.h"

#include "store/DictConnection.h"
#include "store/jet4/Jet4Writer.h"

#include <filesystem>
#include <random>

namespace lexora::bench {
namespace {

const char *const kWords[] = {"Advanced", "System",  "Protocol", "Network",    "Control",   "Data",
                              "Digital",  "Unit",    "Service",  "Management", "Interface", "Memory",
                              "Power",    "Signal",  "Transfer", "Standard",   "Common",    "General",
                              "Access",   "Process", "Medical",  "Financial",  "Trade",     "National"};
const char *const kFields[] = {"计算机", "网络", "电子", "通信", "医学",
                               "金融",   "经济", "法律", "军事", "教育"};
// Common Chinese characters (UTF-8), for explanations.
const char *const kHan =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而"
    "方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好"
    "应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向"
    "道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特"
    "件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处"
    "理";

// Returns one of the first n strings of from; n must be nonzero and no larger than the array.
std::string Pick(std::mt19937 &r, std::size_t n, const char *const *from) {
    return from[r() % n];
}

} // namespace

std::vector<store::SourceEntry> SyntheticEntries(std::size_t count, unsigned seed) {
    std::mt19937 r(seed);
    const std::string han = kHan;
    // Every character in kHan takes three UTF-8 bytes, so the byte count divided by three is the
    // character count, and 3 * index always starts a whole character.
    const std::size_t hanCount = han.size() / 3;
    std::vector<store::SourceEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto &e = entries[i];
        // Abbreviation length is 2 to 8 characters.
        std::size_t len = 2 + r() % 7;
        for (std::size_t k = 0; k < len; ++k) {
            // Each character is a digit when kind is 0, lowercase when kind is 1, and uppercase
            // otherwise, so 18 in 20 are uppercase.
            auto kind = static_cast<unsigned>(r() % 20);
            if (kind == 0)
                e.slc += static_cast<char>('0' + r() % 10);
            else if (kind == 1)
                e.slc += static_cast<char>('a' + r() % 26);
            else
                e.slc += static_cast<char>('A' + r() % 26);
        }
        // Six times in ten there is one sense; otherwise 1 plus 0 to 2, so an entry never has more
        // than three senses.
        auto senses = static_cast<unsigned>(1 + (r() % 10 < 6 ? 0 : r() % 3));
        for (unsigned s = 0; s < senses; ++s) {
            std::string name;
            for (std::size_t w = 0; w < 2 + r() % 3; ++w)
                name += (w ? " " : "") + Pick(r, std::size(kWords), kWords);
            std::string zh;
            for (std::size_t c = 0; c < 3 + r() % 8; ++c)
                zh += han.substr(3 * (r() % hanCount), 3);
            e.senses[s] = {name, zh, Pick(r, std::size(kFields), kFields)};
        }
    }
    return entries;
}

void WriteSyntheticDictionary(const std::string &path, std::size_t count) {
    jet4::WriteOptions options;
    options.password = store::DictionaryPassword();
    std::string aside = path + ".part";
    jet4::WriteDatabase(aside, store::BuildDictionaryTable(SyntheticEntries(count)), options);
    // The file appears at path only after the whole write has returned.
    std::filesystem::rename(aside, path);
}

} // namespace lexora::bench

// lexora-dict: the dictionary maker's tool. It builds, dumps and queries dictionary files with the
// same code the program uses.

#include "geometry/WindowGeometry.h"
#include "lookup/CaptureMatch.h"
#include "lookup/EntryDisplay.h"
#include "lookup/LookUp.h"
#include "lookup/PopupLines.h"
#include "lookup/Search.h"
#include "lookup/SearchText.h"
#include "store/DictConnection.h"
#include "store/DictQuery.h"
#include "store/DictSource.h"
#include "store/FieldCipher.h"
#include "store/jet4/Jet4Header.h"
#include "store/jet4/Jet4Writer.h"
#include "text/GbkText.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lexora;

// Exit statuses shared by every command. main turns an escaping UsageError into kUsageError and
// any other escaping std::exception into kDataError. Build also returns kUsageError itself when
// the password is too long.
constexpr int kOk = 0;
constexpr int kDataError = 1;
constexpr int kUsageError = 2;

// Thrown by Parse and by the commands when the command line is wrong. It is a plain struct, not a
// std::exception, so the std::exception handlers in Build, Dump, Sql and Lookup let it pass. main
// alone catches it, prints the message and the main help, and exits with kUsageError.
struct UsageError {
    std::string message;
};

// Goes to stdout when help is asked for. It goes to stderr when no command is given or after a
// usage error.
const char *const kMainHelp =
    "usage: lexora-dict COMMAND [OPTIONS] ARGS\n"
    "\n"
    "Commands:\n"
    "  build [--password P] SOURCE.tsv OUT.qrf   build a dictionary file from a UTF-8 source\n"
    "  dump [--plain] [--password P] FILE         print the rows as TSV in the source layout\n"
    "  sql [--password P] FILE QUERY              run a query text as the program would\n"
    "  encipher [--seed N] TEXT                   print the stored value of a plain text\n"
    "  decipher VALUE                             print the plain text of a stored value\n"
    "  lookup [--exact] [--json] [--popup] [--dict FILE] WORD\n"
    "                                             look WORD up as the program would and print the entry\n"
    "\n"
    "'lexora-dict COMMAND --help' describes a command. Exit status: 0 success, 1 data error, 2 usage "
    "error.\n";

const char *const kBuildHelp =
    "usage: lexora-dict build [--password P] SOURCE.tsv OUT.qrf\n"
    "\n"
    "SOURCE is UTF-8, one entry per line: the abbreviation, then up to nine triples of full English name,\n"
    "Chinese explanation and field, separated by tabs. An empty cell is an absent value. Texts are\n"
    "converted to GBK and enciphered. The output is written aside and renamed into place when complete;\n"
    "a bad line is reported with its number and nothing is written. The default password is the\n"
    "program's own.\n";

const char *const kDumpHelp =
    "usage: lexora-dict dump [--plain] [--password P] FILE\n"
    "\n"
    "Prints the rows of table slcb as TSV in the source layout of 'build', in the table's order: the\n"
    "stored values, or with --plain the deciphered texts in UTF-8 (so that the output builds the same\n"
    "dictionary again). A value that cannot be deciphered is shown as its error, and the dump ends with\n"
    "status 1.\n";

const char *const kSqlHelp =
    "usage: lexora-dict sql [--password P] FILE QUERY\n"
    "\n"
    "Runs QUERY (UTF-8) through the dictionary store exactly as the program runs its searches, and prints\n"
    "a header line and the rows as TSV (values as stored, in UTF-8). The query may only read: ATTACH,\n"
    "pragmas, writes and extensions are refused; it is stopped after 5 s or 256 MB.\n";

const char *const kEncipherHelp =
    "usage: lexora-dict encipher [--seed N] TEXT\n"
    "\n"
    "Prints the stored value of TEXT (UTF-8, converted to GBK) under the dictionary key; the seed is\n"
    "random unless given (0-255).\n";

const char *const kDecipherHelp = "usage: lexora-dict decipher VALUE\n"
                                  "\n"
                                  "Prints the plain text (UTF-8) of a stored value.\n";

// Lookup's --help prints this text followed by DefaultDictionaryLine, so the user also sees which
// file would be read without --dict.
const char *const kLookupHelp =
    "usage: lexora-dict lookup [--exact] [--json] [--popup] [--dict FILE] WORD\n"
    "\n"
    "Runs the program's search (fuzzy unless --exact) on WORD (UTF-8) and prints the entry as the main\n"
    "window would show it: the caption, then each row of the explanation list with its badge number.\n"
    "When no abbreviation matches, WORD is looked up by meaning: Chinese text in the explanations, two\n"
    "or more English words in the full names. --json prints one object: caption, height, records,\n"
    "current (the shown row's abbreviation), list_visible, by_meaning and rows (each picture and text).\n"
    "--popup prints the lines the floating window shows for WORD captured under the pointer instead\n"
    "(explained only by the abbreviation that is the word, or its form without a plural or possessive\n"
    "ending). Without --dict, slc.qrf of the current directory when there is one, else the dictionary\n"
    "installed with lexora-dict (../lib/lexora/slc.qrf from its folder, or slc.qrf beside it in a build\n"
    "folder).\n";

// The dictionary lookup reads without --dict: ./slc.qrf when present, else the one installed with this
// tool, found from where the tool itself lies (not from PATH or the working directory).
std::filesystem::path DefaultDictionary() {
    namespace fs = std::filesystem;
    // The error_code overloads keep filesystem failures from throwing. A failed check simply
    // counts as "no such file", and the search moves on.
    std::error_code ec;
    if (fs::is_regular_file("slc.qrf", ec))
        return fs::absolute("slc.qrf").lexically_normal();
    // Reading the /proc/self/exe link gives the tool's own path even when it was started through
    // PATH. If the link cannot be read, ec is set and both installed locations are skipped.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The installed layout is tried before the build-folder one. For example,
        // /usr/bin/lexora-dict gives /usr/bin/../lib/lexora/slc.qrf, which weakly_canonical turns
        // into /usr/lib/lexora/slc.qrf.
        for (const fs::path &candidate :
             {self.parent_path() / "../lib/lexora/slc.qrf", self.parent_path() / "slc.qrf"})
            if (fs::is_regular_file(candidate, ec))
                return fs::weakly_canonical(candidate, ec);
    }
    return fs::absolute("slc.qrf").lexically_normal(); // none anywhere: the error names the usual place
}

// Builds one help line naming the file lookup would open. It adds "(not found)" when that file
// does not exist, which is always the case when DefaultDictionary reached its last fallback.
std::string DefaultDictionaryLine() {
    const std::filesystem::path file = DefaultDictionary();
    std::error_code ec;
    return "Without --dict, lookup here would read " + file.string() +
           (std::filesystem::is_regular_file(file, ec) ? "" : " (not found)") + ".\n";
}

// Splits the arguments of a command into options (with values where given) and positional arguments.
struct Arguments {
    // Positional arguments in the order given; options may come before, between or after them.
    std::vector<std::string> positional;
    // Unset means the command uses the default password. "--password=" with nothing after it sets
    // an empty password instead.
    std::optional<std::string> password;
    // Kept as text here; Encipher checks that it is a whole number from 0 to 255.
    std::optional<std::string> seed;
    bool plain = false;
    bool help = false;
    bool exact = false;
    bool json = false;
    bool popup = false;
    std::optional<std::string> dict;
};

// Each takes flag enables that command's own options. An option that is not enabled falls through
// to the unknown-option branch. After "--", every argument is positional, even "--help". A
// repeated option keeps its last value.
Arguments Parse(const std::vector<std::string> &args, bool takesPassword, bool takesPlain, bool takesSeed,
                bool takesLookup = false) {
    Arguments out;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Takes the next argument as the option's value and advances i so the loop skips it. The
        // value is taken verbatim even when it starts with '-'. At the end of the list it throws:
        // "--dict" given last gives "--dict needs a value".
        auto value = [&](const std::string &name) {
            if (i + 1 >= args.size())
                throw UsageError{name + " needs a value"};
            return args[++i];
        };
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--help" || a == "-h")) {
            out.help = true;
        } else if (options && takesPassword && a == "--password") {
            out.password = value(a);
        } else if (options && takesPassword && a.rfind("--password=", 0) == 0) {
            out.password = a.substr(11);
        } else if (options && takesSeed && a == "--seed") {
            out.seed = value(a);
        } else if (options && takesPlain && a == "--plain") {
            out.plain = true;
        } else if (options && takesLookup && a == "--exact") {
            out.exact = true;
        } else if (options && takesLookup && a == "--json") {
            out.json = true;
        } else if (options && takesLookup && a == "--popup") {
            out.popup = true;
        } else if (options && takesLookup && a == "--dict") {
            out.dict = value(a);
        } else if (options && a.size() > 1 && a[0] == '-' && a != "-") {
            throw UsageError{"unknown option " + a};
        } else {
            out.positional.push_back(a);
        }
    }
    return out;
}

// Makes FILE absolute and normalized before building the connection string, so a relative path
// like ./d/../x.qrf names the same file wherever it is resolved later.
std::string ConnectionFor(const std::string &file, const std::optional<std::string> &password) {
    return store::DictionaryConnectionString(std::filesystem::absolute(file).lexically_normal().string(),
                                             password);
}

// The whole source is parsed before anything is written, so a bad line leaves the target
// untouched. Then the password is checked. The table is written to a side file, which is renamed
// over the target only once complete.
int Build(const std::vector<std::string> &args) {
    Arguments a = Parse(args, true, false, false);
    if (a.help) {
        std::cout << kBuildHelp;
        return kOk;
    }
    if (a.positional.size() != 2)
        throw UsageError{"build takes SOURCE.tsv and OUT.qrf"};
    const std::string &source = a.positional[0], &target = a.positional[1];
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << "lexora-dict: cannot read " << source << "\n";
        return kDataError;
    }
    std::vector<store::SourceEntry> entries;
    try {
        entries = store::ParseSource(in);
    } catch (const store::SourceError &e) {
        std::cerr << "lexora-dict: " << source << ": " << e.what() << "; nothing was written\n";
        return kDataError;
    }
    jet4::WriteOptions options;
    options.password = a.password.value_or(store::DictionaryPassword());
    // The limit is checked on the UTF-16 form, so it counts UTF-16 units, not UTF-8 bytes. Twenty
    // Chinese characters (60 UTF-8 bytes) pass; 21 ASCII characters fail.
    if (jet4::Utf16FromUtf8(options.password).size() > 20) {
        std::cerr << "lexora-dict: a database password has at most 20 characters\n";
        return kUsageError;
    }
    std::filesystem::path out(target);
    std::filesystem::path aside = out;
    // Adding the process id keeps two concurrent builds of the same target from sharing a side
    // file. For example, out.qrf becomes out.qrf.part-4242. On any failure the side file is
    // removed and the target is left as it was.
    aside += ".part-" + std::to_string(::getpid());
    try {
        jet4::WriteDatabase(aside.string(), store::BuildDictionaryTable(entries), options);
        std::filesystem::rename(aside, out);
    } catch (const std::exception &e) {
        std::error_code ignored;
        std::filesystem::remove(aside, ignored);
        std::cerr << "lexora-dict: cannot write " << target << ": " << e.what() << "\n";
        return kDataError;
    }
    // The summary goes to stderr, so build writes nothing to stdout.
    std::cerr << "lexora-dict: wrote " << entries.size() << " entries to " << target << "\n";
    return kOk;
}

int Dump(const std::vector<std::string> &args) {
    Arguments a = Parse(args, true, true, false);
    if (a.help) {
        std::cout << kDumpHelp;
        return kOk;
    }
    if (a.positional.size() != 1)
        throw UsageError{"dump takes one FILE"};
    // Failures while opening the file or running the query end the dump with status 1 before any
    // row is printed.
    store::DictConnection connection(ConnectionFor(a.positional[0], a.password));
    store::DictQuery query(connection);
    try {
        connection.Open();
        query.SetSql({"select * from slcb"});
        query.Open();
    } catch (const std::exception &e) {
        std::cerr << "lexora-dict: " << e.what() << "\n";
        return kDataError;
    }
    int status = kOk;
    // Column order is slc, then for each n from 1 to kSenseCount the full name, explanation and
    // field columns. This is the layout build reads, so a --plain dump can be fed back to build.
    std::vector<std::string> order{"slc"};
    for (int n = 1; n <= store::kSenseCount; ++n) {
        order.push_back(store::FullNameColumn(n));
        order.push_back(store::ExplanationColumn(n));
        order.push_back(store::FieldColumn(n));
    }
    std::ostringstream out;
    for (int r = 0; r < query.RecordCount(); ++r) {
        query.MoveTo(r);
        std::vector<std::string> cells;
        for (const auto &column : order) {
            // A column the table lacks gives an empty cell rather than an error, so every line
            // keeps the same number of cells.
            std::string stored = query.FieldIndex(column) >= 0 ? query.FieldAsString(column) : std::string();
            // slc and empty values are never deciphered, only converted from GBK. The other values
            // are printed as stored unless --plain is given.
            if (column == "slc" || stored.empty()) {
                cells.push_back(text::Utf8FromGbk(stored));
            } else if (!a.plain) {
                cells.push_back(stored);
            } else {
                // A value that fails to decipher or convert becomes a "#ERROR ..." cell and sets
                // status 1. The dump still goes on, so every row appears.
                try {
                    cells.push_back(text::Utf8FromGbk(store::DecipherField(stored, store::kDictionaryKey)));
                } catch (const store::ConvertError &e) {
                    std::cerr << "lexora-dict: row " << r + 1 << ", column " << column << ": " << e.what()
                              << "\n";
                    cells.push_back(std::string("#ERROR ") + e.what());
                    status = kDataError;
                }
            }
        }
        out << store::FormatSourceLine(cells) << "\n";
    }
    // All output is gathered first and printed once at the end. An exception that escapes the loop
    // to main, such as a bad slc conversion, therefore leaves stdout empty.
    std::cout << out.str();
    return status;
}

// Replaces tab, newline and carriage return with spaces, so each value stays one cell on one line.
// For example, "a\tb" becomes "a b"; the change cannot be undone.
std::string TsvCell(std::string s) {
    for (char &c : s)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// A query text is the user's; these keep a runaway one (a recursive CTE without end) from taking the machine.
constexpr std::chrono::milliseconds kSqlTimeLimit{5000};
// 256ll << 20 = 268435456 bytes. The ll keeps the shift in 64 bits.
constexpr std::int64_t kSqlMemoryLimit = 256ll << 20;

int Sql(const std::vector<std::string> &args) {
    Arguments a = Parse(args, true, false, false);
    if (a.help) {
        std::cout << kSqlHelp;
        return kOk;
    }
    if (a.positional.size() != 2)
        throw UsageError{"sql takes FILE and QUERY"};
    store::DictConnection connection(ConnectionFor(a.positional[0], a.password));
    store::DictQuery query(connection);
    try {
        // Open failures are reported as they are. Only failures of the query itself, below, get
        // the explanations about limits and refusals.
        connection.Open();
    } catch (const std::exception &e) {
        std::cerr << "lexora-dict: " << e.what() << "\n";
        return kDataError;
    }
    try {
        // The limits are set on the connection before the query opens, so they cover the whole
        // run.
        connection.LimitQueries(kSqlTimeLimit, kSqlMemoryLimit);
        // The result gets half the limit, 128 MB, leaving room for the rows' own memory while they
        // are gathered.
        query.SetResultLimit(kSqlMemoryLimit /
                             2); // the rows' own memory comes on top while they are gathered
        // The query text is converted to GBK, as the program's searches are. Each value is
        // converted back to UTF-8 when printed.
        query.SetSql({text::GbkFromUtf8(a.positional[1])});
        query.Open();
    } catch (const std::exception &e) {
        // Errors are matched by their text. Any message containing "read-only" gets the list of
        // refused statements appended. The exact messages "interrupted" and "out of memory" are
        // replaced with the limit, for example "the query ran longer than 5 s and was stopped".
        // Any other message passes unchanged.
        std::string why = e.what();
        if (why.find("read-only") != std::string::npos)
            why += " (ATTACH, pragmas, writing and loading extensions are refused)";
        else if (why == "interrupted")
            why = "the query ran longer than " + std::to_string(kSqlTimeLimit.count() / 1000) +
                  " s and was stopped";
        else if (why == "out of memory")
            why =
                "the query needs more than " + std::to_string(kSqlMemoryLimit >> 20) + " MB and was stopped";
        std::cerr << "lexora-dict: " << why << "\n";
        return kDataError;
    }
    std::ostringstream out;
    // One header line of column names, then every row with exactly names.size() cells.
    const auto &names = query.FieldNames();
    for (std::size_t c = 0; c < names.size(); ++c)
        out << (c ? "\t" : "") << TsvCell(names[c]);
    out << "\n";
    for (int r = 0; r < query.RecordCount(); ++r) {
        for (std::size_t c = 0; c < names.size(); ++c)
            out << (c ? "\t" : "") << TsvCell(text::Utf8FromGbk(query.Value(r, static_cast<int>(c))));
        out << "\n";
    }
    std::cout << out.str();
    return kOk;
}

int Encipher(const std::vector<std::string> &args) {
    Arguments a = Parse(args, false, false, true);
    if (a.help) {
        std::cout << kEncipherHelp;
        return kOk;
    }
    if (a.positional.size() != 1)
        throw UsageError{"encipher takes one TEXT"};
    // Emptiness is judged after conversion to GBK, matching build, which stores an empty cell as
    // an empty column.
    std::string plain = text::GbkFromUtf8(a.positional[0]);
    if (plain.empty()) {
        std::cerr << "lexora-dict: an empty text is stored as an empty column, not enciphered\n";
        return kDataError;
    }
    if (a.seed) {
        // -1 marks a bad seed. It stays -1 when stoi throws (not a number, or out of int range) or
        // leaves trailing text: "12x" uses 2 of 3 characters. Either case then fails the range
        // check below.
        int seed = -1;
        try {
            std::size_t used = 0;
            seed = std::stoi(*a.seed, &used);
            if (used != a.seed->size())
                seed = -1;
        } catch (const std::exception &) {
        }
        if (seed < 0 || seed > 255)
            throw UsageError{"--seed takes a whole number from 0 to 255"};
        std::cout << store::EncipherFieldWithSeed(plain, store::kDictionaryKey,
                                                  static_cast<std::uint8_t>(seed))
                  << "\n";
    } else {
        std::cout << store::EncipherField(plain, store::kDictionaryKey) << "\n";
    }
    return kOk;
}

// Only ConvertError is caught here. Any other exception reaches main and also exits with
// kDataError.
int Decipher(const std::vector<std::string> &args) {
    Arguments a = Parse(args, false, false, false);
    if (a.help) {
        std::cout << kDecipherHelp;
        return kOk;
    }
    if (a.positional.size() != 1)
        throw UsageError{"decipher takes one VALUE"};
    try {
        std::cout << text::Utf8FromGbk(store::DecipherField(a.positional[0], store::kDictionaryKey)) << "\n";
    } catch (const store::ConvertError &e) {
        std::cerr << "lexora-dict: " << e.what() << "\n";
        return kDataError;
    }
    return kOk;
}

std::string JsonString(const std::string &utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Lookup never takes --password: the connection is built with std::nullopt.
int Lookup(const std::vector<std::string> &args) {
    Arguments a = Parse(args, false, false, false, true);
    if (a.help) {
        std::cout << kLookupHelp << DefaultDictionaryLine();
        return kOk;
    }
    if (a.positional.size() != 1)
        throw UsageError{"lookup takes one WORD"};
    const bool fuzzy = !a.exact;
    const std::string typed = text::GbkFromUtf8(a.positional[0]);
    // --dict wins. Without it, DefaultDictionary picks the file, so which file is read depends on
    // the working directory and on where the tool is installed.
    const std::filesystem::path file = a.dict ? std::filesystem::path(*a.dict) : DefaultDictionary();
    const std::string cs = ConnectionFor(file.string(), std::nullopt);
    store::DictConnection connection(cs);
    store::DictQuery query(connection);

    std::string caption;
    int height = geometry::kCollapsedHeight;
    int records = 0;
    bool listVisible = false;
    bool byMeaning = false;
    std::string current;
    std::vector<lookup::ExplanationRow> rows;
    try {
        connection.Open();
        // The popup looks up the captured word (or the form of it that has a record: CPU for CPUs); the
        // strip looks up what was typed, by meaning when no abbreviation matches. Nothing typed, or a
        // captured text that began with a blank: no search runs. The window runs the same functions.
        const std::string captured = lookup::CapturedWord(typed);
        // With --popup, the captured word is first reduced through the connection to the form that
        // has a record. Otherwise the typed text is searched unchanged.
        const std::string input = a.popup ? lookup::CaptureSearchForm(connection, captured) : typed;
        lookup::ReverseLookup reverse(connection);
        // The ReverseLookup is handed in so the search can fall back to meaning when no
        // abbreviation matches. Its result fills every field printed below.
        const lookup::ShownLookup shown = lookup::LookUpAsShown(query, input, fuzzy, {}, &reverse);
        byMeaning = shown.byMeaning;
        caption = shown.record.caption;
        height = shown.record.height;
        records = shown.records;
        listVisible = shown.listVisible;
        current = shown.record.current;
        rows = shown.record.rows;
        // The popup lines are printed here and the command returns inside the try. A conversion
        // failure is therefore reported as a data error, and --json has no effect with --popup.
        if (a.popup) {
            std::vector<std::string> texts;
            for (const auto &row : rows)
                texts.push_back(row.text);
            // As the floating window adds them: a line of more than 50 bytes breaks between words.
            // Explained only by the record that is the word itself; the heading as captured.
            for (const auto &line : lookup::CapturePopupLines(captured, input, records > 0, current, texts))
                for (const auto &part : lookup::BreakPopupLine(line))
                    std::cout << text::Utf8FromGbk(part) << "\n";
            return kOk;
        }
    } catch (const std::exception &e) {
        std::cerr << "lexora-dict: " << e.what() << "\n";
        return kDataError;
    }
    // The GBK strings are converted to UTF-8 before JSON escaping. picture is written as a bare
    // number and the booleans as true or false.
    if (a.json) {
        std::cout << "{\"caption\": " << JsonString(text::Utf8FromGbk(caption)) << ", \"height\": " << height
                  << ", \"records\": " << records
                  << ", \"current\": " << JsonString(text::Utf8FromGbk(current))
                  << ", \"list_visible\": " << (listVisible ? "true" : "false")
                  << ", \"by_meaning\": " << (byMeaning ? "true" : "false") << ", \"rows\": [";
        for (std::size_t i = 0; i < rows.size(); ++i)
            std::cout << (i ? ", " : "") << "{\"picture\": " << rows[i].picture
                      << ", \"text\": " << JsonString(text::Utf8FromGbk(rows[i].text)) << "}";
        std::cout << "]}\n";
        return kOk;
    }
    std::cout << text::Utf8FromGbk(caption) << "\n";
    for (const auto &row : rows) {
        // A row with a positive picture is printed with its badge, as in "[3] text". Any other row
        // is indented four spaces instead.
        if (row.picture > 0)
            std::cout << "[" << row.picture << "] " << text::Utf8FromGbk(row.text) << "\n";
        else
            std::cout << "    " << text::Utf8FromGbk(row.text) << "\n";
    }
    return kOk;
}

} // namespace

// The first argument picks the command and the rest go to it. With no arguments, the main help
// goes to stderr and the exit status is kUsageError.
int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kMainHelp;
        return kUsageError;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        // The help check sits inside the try because DefaultDictionaryLine resolves paths, and a
        // throw from there is reported as a data error.
        if (command == "--help" || command == "-h" || command == "help") {
            std::cout << kMainHelp << DefaultDictionaryLine();
            return kOk;
        }
        if (command == "build")
            return Build(args);
        if (command == "dump")
            return Dump(args);
        if (command == "sql")
            return Sql(args);
        if (command == "encipher")
            return Encipher(args);
        if (command == "decipher")
            return Decipher(args);
        if (command == "lookup")
            return Lookup(args);
        throw UsageError{"unknown command " + command};
    } catch (const UsageError &e) {
        std::cerr << "lexora-dict: " << e.message << "\n\n" << kMainHelp;
        return kUsageError;
    } catch (const std::exception &e) {
        std::cerr << "lexora-dict: " << e.what() << "\n";
        return kDataError;
    }
}

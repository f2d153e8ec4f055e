// Writes the fuzz target's seed corpus with our own writer: small dictionaries that between them hold
// in-row, single-row and chained long values, several data pages, a password and an empty table.

#include "store/jet4/Jet4Writer.h"

#include <filesystem>
#include <iostream>
#include <string>

using namespace lexora::jet4;

namespace {

// Builds one text column and 27 memo columns. Only the first three cells and, for some rows, the
// fourth are filled; the other cells are left default-constructed.
TableSpec Dictionary(int rows, int longEvery, std::size_t longSize) {
    TableSpec t;
    t.name = "slcb";
    t.columns.push_back({"slc", ColumnKind::Text});
    for (int i = 1; i <= 9; ++i)
        for (const char *part : {"qc", "zw", "yy"})
            t.columns.push_back({std::string(part) + std::to_string(i), ColumnKind::Memo});
    // With longEvery 0 no row gets a long value.
    for (int r = 0; r < rows; ++r) {
        std::vector<Cell> row(t.columns.size());
        row[0] = "A" + std::to_string(r);
        row[1] = "sense " + std::to_string(r);
        row[2] = "义" + std::to_string(r);
        // Rows where r % longEvery == 1 get a value of longSize + r bytes, so the values differ in
        // length and letter. For Dictionary(20, 4, 3000), rows 1, 5, 9, 13 and 17 get 3001 to 3017
        // bytes.
        if (longEvery && r % longEvery == 1)
            row[3] = std::string(longSize + static_cast<std::size_t>(r), static_cast<char>('a' + r % 26));
        t.rows.push_back(row);
    }
    return t;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_corpus FOLDER\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    WriteOptions plain;
    // A fixed creation date instead of the writer's default of the current time.
    plain.creationDate = 45000;
    // The same options plus a password, used for the small and many-page files.
    WriteOptions secret = plain;
    secret.password = "marlowe19970412";
    WriteDatabase((out / "empty.qrf").string(), Dictionary(0, 0, 0), plain);
    WriteDatabase((out / "small.qrf").string(), Dictionary(12, 0, 0), secret);
    // Values of about 3000 bytes, every fourth row.
    WriteDatabase((out / "long-values.qrf").string(), Dictionary(20, 4, 3000), plain);
    // Values of about 9000 bytes, every third row.
    WriteDatabase((out / "chained.qrf").string(), Dictionary(6, 3, 9000), plain);
    WriteDatabase((out / "pages.qrf").string(), Dictionary(300, 0, 0), secret);
    return 0;
}

// Test helper: writes a dictionary whose stored values are exactly the cells of a TSV file
// (slc, then qc1…qc9, zw1…zw9, lb1…lb9), with the program's password.
#include "StoreFixture.h"

#include "store/DictConnection.h"

#include <fstream>
#include <iostream>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::cerr << "usage: make_raw_dictionary RAW.tsv OUT.qrf\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<std::vector<lexora::jet4::Cell>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<lexora::jet4::Cell> row;
        std::size_t start = 0;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            std::string cell = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            row.push_back(cell.empty() ? lexora::jet4::Cell{} : lexora::jet4::Cell{cell});
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        rows.push_back(row);
    }
    lexora::testing::WriteRawDictionary(argv[2], rows, lexora::store::DictionaryPassword());
    return 0;
}

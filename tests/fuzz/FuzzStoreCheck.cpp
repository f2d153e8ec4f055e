// libFuzzer target: the in-process part of opening a dictionary, on any bytes. The header is parsed, and
// the catalog's and the user table's definitions (pages 2 and 4 in our writer's files, and whatever a
// mutant puts there) are walked with every check of store/jet4/Jet4Check; then our own reader of the
// table's rows (store/jet4/Jet4Table) reads table slcb. A DamageError is the expected answer to damage, and
// the reader may also decline the file (UnsupportedTable) or find no table; anything else (a crash, a
// sanitizer report, a hang, memory far beyond the input) is a fault. The libmdb reader runs in a child
// process of its own and is driven whole by the regression tests (tests/unit/StoreDamageTest.cpp).

#include "store/jet4/Jet4Check.h"
#include "store/jet4/Jet4Header.h"
#include "store/jet4/Jet4Table.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    lexora::jet4::HeaderInfo header = lexora::jet4::ParseHeader(bytes);
    lexora::jet4::MemoryPages pages(bytes);
    for (std::uint32_t definition : {2u, 4u}) {
        try {
            lexora::jet4::TableShape shape = lexora::jet4::CheckTable(pages, header.dbKey, definition);
            // What passes the walk is bounded by the input: every long-value row serves one value.
            if (shape.longValueBytes > size || shape.rows != shape.definedRows)
                __builtin_trap();
        } catch (const lexora::jet4::DamageError &) {
        }
    }
    std::size_t columns = 0, rows = 0, valueBytes = 0;
    bool given = false;
    try {
        lexora::jet4::ReadTableRows(
            pages, header.dbKey, "slcb",
            [&](const std::vector<std::string> &names) {
                given = true;
                columns = names.size();
            },
            [&](std::vector<std::string> &row) {
                if (row.size() != columns)
                    __builtin_trap();
                ++rows;
                for (const auto &v : row)
                    valueBytes += v.size();
            });
        // A character of UTF-8 takes at most twice the bytes it is stored in, and each stored byte is
        // read for one value only.
        if (valueBytes > 2 * size || rows > size / 4)
            __builtin_trap();
    } catch (const lexora::jet4::DamageError &) {
    } catch (const lexora::jet4::UnsupportedTable &) {
        if (given) // declined only before the first row
            __builtin_trap();
    } catch (const lexora::jet4::NoSuchTable &) {
        if (given)
            __builtin_trap();
    }
    return 0;
}

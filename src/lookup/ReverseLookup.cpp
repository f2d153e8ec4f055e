/*
 * Builds an in-memory reverse index from every row of the slcb table and keeps it current for
 * searches by meaning. BuildReverseIndex selects rowid plus each sense's full-name and explanation
 * column, deciphers each value and adds one entry per row. ReverseLookup::FindRows rebuilds that
 * index only when none exists or the connection's generation has moved, then searches it.
 * OpenRowsQuery turns the found row ids back into an open result query, sorted by slc like every
 * search.
 */
#include "lookup/ReverseLookup.h"

#include "store/DictSource.h"
#include "store/FieldCipher.h"

namespace lexora::lookup {
namespace {

// Leaves a value that does not decipher out: one damaged value must not take the whole index with it.
std::string PlainOrEmpty(const std::string &stored) {
    // An empty stored value is returned at once, without going through the decipher step.
    if (stored.empty())
        return {};
    try {
        return store::DecipherField(stored, store::kDictionaryKey);
    } catch (const store::ConvertError &) {
        return {};
    }
}

} // namespace

ReverseIndex BuildReverseIndex(store::DictConnection &connection) {
    std::string columns = "select rowid";
    // Sense n's full name lands at column 2n-1 and its explanation at 2n, so sense 2 sits at
    // columns 3 and 4; the loop below reads them back as 1+2*n and 2+2*n for zero-based n.
    for (int n = 1; n <= store::kSenseCount; ++n)
        columns += ", " + store::FullNameColumn(n) + ", " + store::ExplanationColumn(n);
    store::DictQuery query(connection);
    query.SetSql({columns + " from slcb ", " order by slc"});
    query.Open();
    ReverseIndex index;
    // One entry serves every row: its vectors are sized once and every slot is overwritten for
    // each row before Add.
    ReverseEntry entry;
    entry.fullNames.resize(store::kSenseCount);
    entry.explanations.resize(store::kSenseCount);
    for (int r = 0; r < query.RecordCount(); ++r) {
        // rowid arrives as text; std::stoll throws on text that is not a number.
        entry.row = std::stoll(query.Value(r, 0));
        for (int n = 0; n < store::kSenseCount; ++n) {
            entry.fullNames[static_cast<std::size_t>(n)] = PlainOrEmpty(query.Value(r, 1 + 2 * n));
            entry.explanations[static_cast<std::size_t>(n)] = PlainOrEmpty(query.Value(r, 2 + 2 * n));
        }
        index.Add(entry);
    }
    return index;
}

std::vector<std::int64_t> ReverseLookup::FindRows(std::string_view typed) {
    const ReverseQuery query = ParseReverseQuery(typed);
    if (query.kind == ReverseQuery::Kind::None)
        return {};
    connection_.Database(); // reads the file again when it changed
    // Rebuild when no index was ever built or when the connection's generation differs from the
    // one recorded at the last build.
    if (!built_ || generation_ != connection_.Generation()) {
        // Cleared first so that if BuildReverseIndex throws, Built() reports false and the next
        // call tries again rather than searching an emptied index.
        built_ = false;
        index_ = ReverseIndex(); // the old index goes before the new one is read
        index_ = BuildReverseIndex(connection_);
        // The generation is recorded only after a build has succeeded.
        generation_ = connection_.Generation();
        built_ = true;
    }
    return index_.Search(query);
}

int OpenRowsQuery(store::DictQuery &query, const std::vector<std::int64_t> &rows) {
    std::string condition = " where rowid in (";
    // Rows 3, 7 and 12 give " where rowid in (3,7,12)".
    for (std::size_t i = 0; i < rows.size(); ++i)
        condition += (i ? "," : "") + std::to_string(rows[i]);
    condition += ")";
    query.Close();
    query.SetSql({"select * from slcb ", condition, " order by slc"});
    query.Open();
    return query.RecordCount();
}

} // namespace lexora::lookup

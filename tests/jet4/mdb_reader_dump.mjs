// Prints a database as the independent JavaScript reader sees it, for the writer's tests.
// Usage: node mdb_reader_dump.mjs MODULE_DIR FILE TABLE
// Output, one item a line, every text as hex of its UTF-8 bytes ("-" for null):
//   user table names (tab-separated) | database password | column names | then one line per row.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import path from "node:path";

const [moduleDir, file, tableName] = process.argv.slice(2);
const require = createRequire(path.join(moduleDir, "package.json"));
const { default: MDBReader } = await import(pathToFileURL(require.resolve("mdb-reader")).href);

const hex = (s) => (s === null || s === undefined ? "-" : Buffer.from(String(s), "utf8").toString("hex"));
const reader = new MDBReader(readFileSync(file));
const out = [];
out.push(reader.getTableNames().map(hex).join("\t"));
out.push(hex(reader.getPassword()));
const table = reader.getTable(tableName);
const names = table.getColumnNames();
out.push(names.map(hex).join("\t"));
for (const row of table.getData())
    out.push(names.map((n) => hex(row[n])).join("\t"));
process.stdout.write(out.join("\n") + "\n");

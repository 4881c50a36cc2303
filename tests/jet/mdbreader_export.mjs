// Prints one table through the npm package mdb-reader in the form the engine
// tests compare: fields separated by "<~F~>", rows by "<~R~>", NULL as
// "<NULL>", booleans 1/0, dates "YYYY-MM-DD HH:MM:SS", binary as upper-case
// hexadecimal.
//   node mdbreader_export.mjs FILE TABLE [PASSWORD]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, tableName, password] = process.argv.slice(2);
const pad = (n) => String(n).padStart(2, "0");
function text(v) {
  if (v === null || v === undefined) return "<NULL>";
  if (typeof v === "boolean") return v ? "1" : "0";
  if (v instanceof Date) {
    return `${String(v.getUTCFullYear()).padStart(4, "0")}-${pad(v.getUTCMonth() + 1)}-` +
      `${pad(v.getUTCDate())} ${pad(v.getUTCHours())}:${pad(v.getUTCMinutes())}:${pad(v.getUTCSeconds())}`;
  }
  if (Buffer.isBuffer(v) || v instanceof Uint8Array) return Buffer.from(v).toString("hex").toUpperCase();
  return String(v);
}
try {
  const reader = new MDBReader(readFileSync(file), password ? { password } : {});
  const table = reader.getTable(tableName);
  const names = table.getColumnNames();
  const rows = table.getData().map((r) => names.map((n) => text(r[n])).join("<~F~>"));
  process.stdout.write(rows.map((r) => r + "<~R~>").join(""));
} catch (e) {
  console.error(`mdb-reader: ${e.message}`);
  process.exit(1);
}

// Prints an Access file as JSON through the npm package mdb-reader, an
// independent reader the tests compare our files with.
//   node tools/mdbreader/dump.mjs FILE [--password PW] [--table NAME] [--system]
// Output: {"tables": {NAME: {"columns": [{name, type, size}], "rows": [{...}]}}}
// Dates are written as ISO texts, binary values as hexadecimal texts.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const args = process.argv.slice(2);
let file = null;
let password;
let only = null;
let system = false;
for (let i = 0; i < args.length; i++) {
  if (args[i] === "--password") password = args[++i];
  else if (args[i] === "--table") only = args[++i];
  else if (args[i] === "--system") system = true;
  else file = args[i];
}
if (!file) {
  console.error("usage: dump.mjs FILE [--password PW] [--table NAME] [--system]");
  process.exit(2);
}

function plain(v) {
  if (v instanceof Date) return v.toISOString();
  if (Buffer.isBuffer(v) || v instanceof Uint8Array) return Buffer.from(v).toString("hex");
  if (typeof v === "bigint") return v.toString();
  return v;
}

try {
  const reader = new MDBReader(readFileSync(file), password === undefined ? {} : { password });
  const out = { tables: {} };
  const names = reader.getTableNames({ normalTables: true, systemTables: system, linkedTables: false });
  for (const name of names) {
    if (only !== null && name !== only) continue;
    const table = reader.getTable(name);
    const columns = table.getColumns().map((c) => ({ name: c.name, type: c.type, size: c.size }));
    const rows = table.getData().map((r) => {
      const o = {};
      for (const [k, v] of Object.entries(r)) o[k] = plain(v);
      return o;
    });
    out.tables[name] = { columns, rows, rowCount: table.rowCount };
  }
  process.stdout.write(JSON.stringify(out, null, 1) + "\n");
} catch (e) {
  console.error(`mdb-reader: ${e.message}`);
  process.exit(1);
}

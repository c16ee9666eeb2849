// Times the peer-run operations in DuckDB, with its default threads or the
// number given, and prints one `name ms rows` line each: every query's result
// is materialised whole into a temporary table, best of 3 after one warm-up
// (load: best of 3, no warm-up), and its rows counted outside the clock;
// save_csv writes the sales table as comma-separated text with a header, as
// Zelk's save does, and checks as Zelk's does: the file's name.
// A `@memory peak_mb table_mb` line follows the first load (with every type
// given: the table the operations use): the process's peak resident memory
// then, and what that load added to its resident memory.
import { readFileSync } from 'node:fs';
import { DuckDBInstance } from '@duckdb/node-api';

const RUNS = 3;
const [folder, threads] = process.argv.slice(2);

const SALES_COLUMNS = `{'id': 'BIGINT', 'region': 'VARCHAR', 'product': 'VARCHAR', 'day': 'DATE',
  'qty': 'INTEGER', 'price': 'DECIMAL(10,2)', 'discount': 'DECIMAL(10,2)'}`;
const PRODUCT_COLUMNS = `{'product': 'VARCHAR', 'category': 'VARCHAR', 'weight': 'DECIMAL(10,3)'}`;
// load infers every column but the two decimal ones; load_partial gives id
// too; load_schema gives all.
const LOADS = {
  load: `CREATE OR REPLACE TABLE sales_inferred AS SELECT * FROM read_csv('${folder}/sales.csv', header = true,
    types = {'price': 'DECIMAL(10,2)', 'discount': 'DECIMAL(10,2)'})`,
  load_partial: `CREATE OR REPLACE TABLE sales_inferred AS SELECT * FROM read_csv('${folder}/sales.csv',
    header = true, types = {'id': 'BIGINT', 'price': 'DECIMAL(10,2)', 'discount': 'DECIMAL(10,2)'})`,
  load_schema: `CREATE OR REPLACE TABLE sales AS SELECT * FROM read_csv('${folder}/sales.csv',
    header = true, columns = ${SALES_COLUMNS})`,
};
const AMOUNT = 'qty * price * (1 - coalesce(discount, 0))';
// profile: each column's count, blanks, distinct values, smallest and
// largest value, one row a column.
const PROFILE = ['id', 'region', 'product', 'day', 'qty', 'price', 'discount']
  .map((c) => `SELECT '${c}' AS "column", count(${c}) AS "count", count(*) - count(${c}) AS blanks,
    count(DISTINCT ${c}) AS "distinct", min(${c})::VARCHAR AS "min", max(${c})::VARCHAR AS "max" FROM sales`)
  .join(' UNION ALL ');
const RUNNING = 'sum(qty) OVER (PARTITION BY region ORDER BY';
const OPERATIONS = {
  select: 'SELECT region, price FROM sales',
  rename: 'SELECT * RENAME (price AS unit_price) FROM sales',
  sort_price: 'SELECT * FROM sales ORDER BY region ASC, price DESC',
  filter: 'SELECT * FROM sales WHERE qty > 50',
  add_column: `SELECT *, ${AMOUNT} AS amount FROM sales`,
  summarize: 'SELECT region, sum(qty) AS qty, count(*) AS rows FROM sales GROUP BY region',
  group_by: `SELECT region, sum(amount) AS amount, count(*) AS rows, avg(price) AS mean_price
    FROM sales_amount GROUP BY region`,
  sort: 'SELECT * FROM sales_amount ORDER BY region ASC, amount DESC',
  groupby: 'SELECT product, sum(qty) AS sum_qty FROM sales GROUP BY product',
  lookup: 'SELECT s.*, p.category FROM sales s LEFT JOIN products p ON s.product = p.product',
  inner_join: 'SELECT s.*, p.category, p.weight FROM sales s JOIN products p ON s.product = p.product',
  left_join: 'SELECT s.*, p.category, p.weight FROM sales s LEFT JOIN products p ON s.product = p.product',
  distinct: 'SELECT DISTINCT ON (region, product) * FROM sales',
  profile: PROFILE,
  running_sum: `SELECT *, ${RUNNING} id ROWS UNBOUNDED PRECEDING) AS running_qty FROM sales`,
  window: `SELECT *, ${RUNNING} day, id ROWS UNBOUNDED PRECEDING) AS running_qty FROM sales`,
  pivot: `PIVOT pivot_input ON quarter IN ('Q1', 'Q2', 'Q3', 'Q4') USING sum(qty) GROUP BY product`,
  unpivot: 'UNPIVOT sales ON id, qty INTO NAME field VALUE value',
};

function statusMb(field) {
  const line = readFileSync('/proc/self/status', 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return line ? Number(line.split(/\s+/)[1]) / 1024 : NaN;
}

function msSince(start) {
  return Number(process.hrtime.bigint() - start) / 1e6;
}

const instance = await DuckDBInstance.create(':memory:', threads ? { threads } : {});
const db = await instance.connect();

async function rows(table) {
  const reader = await db.runAndReadAll(`SELECT count(*) FROM ${table}`);
  return Number(reader.getRows()[0][0]);
}

async function timedLoads(sql, afterFirst) {
  let best = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    await db.run(sql);
    best = Math.min(best, msSince(start));
    if (i === 0 && afterFirst) afterFirst();
  }
  return best;
}

const before = statusMb('VmRSS');
const typedMs = await timedLoads(LOADS.load_schema, () =>
  console.log(`@memory ${statusMb('VmHWM').toFixed(1)} ${(statusMb('VmRSS') - before).toFixed(1)}`));
console.log(`load_schema ${typedMs.toFixed(1)} ${await rows('sales')}`);
const loadMs = await timedLoads(LOADS.load);
console.log(`load ${loadMs.toFixed(1)} ${await rows('sales_inferred')}`);
const partialMs = await timedLoads(LOADS.load_partial);
console.log(`load_partial ${partialMs.toFixed(1)} ${await rows('sales_inferred')}`);
await db.run('DROP TABLE sales_inferred');

await db.run(`CREATE TABLE products AS SELECT * FROM read_csv('${folder}/products.csv', header = true,
  columns = ${PRODUCT_COLUMNS})`);
await db.run(`CREATE TABLE sales_amount AS SELECT *, ${AMOUNT} AS amount FROM sales`);
await db.run(`CREATE TABLE pivot_input AS SELECT product, 'Q' || quarter(day) AS quarter, qty FROM sales`);

for (const [name, query] of Object.entries(OPERATIONS)) {
  const sql = `CREATE OR REPLACE TEMP TABLE out AS ${query}`;
  try {
    await db.run(sql);
    let best = Infinity;
    for (let i = 0; i < RUNS; i++) {
      await db.run('DROP TABLE IF EXISTS out');
      const start = process.hrtime.bigint();
      await db.run(sql);
      best = Math.min(best, msSince(start));
    }
    console.log(`${name} ${best.toFixed(1)} ${await rows('out')}`);
  } catch (failure) {
    console.log(`${name} n/a ${String(failure.message ?? failure).replace(/\s+/g, ' ')}`);
  }
}

const SAVED = 'saved.csv';
const saveSql = `COPY sales TO '${folder}/${SAVED}' (FORMAT csv, HEADER true, DELIMITER ',')`;
try {
  await db.run(saveSql);
  let best = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    await db.run(saveSql);
    best = Math.min(best, msSince(start));
  }
  console.log(`save_csv ${best.toFixed(1)} ${SAVED}`);
} catch (failure) {
  console.log(`save_csv n/a ${String(failure.message ?? failure).replace(/\s+/g, ' ')}`);
}

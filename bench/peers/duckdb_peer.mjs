// Times the benchmark operations in DuckDB with its default threads or the
// number given: the sales table is loaded outside the clock; each query is
// materialised in full, run three times, and its best time printed as
// `name ms` lines.
import { DuckDBInstance } from '@duckdb/node-api';

const RUNS = 3;
const [folder, threads] = process.argv.slice(2);

const instance = await DuckDBInstance.create(':memory:', threads ? { threads } : {});
const db = await instance.connect();
await db.run(`CREATE TABLE sales AS SELECT * FROM read_csv_auto('${folder}/sales.csv')`);

const operations = {
  select: 'CREATE OR REPLACE TEMP TABLE out AS SELECT region, price FROM sales',
  rename: 'CREATE OR REPLACE TEMP TABLE out AS SELECT * RENAME (price AS unit_price) FROM sales',
  sort: 'CREATE OR REPLACE TEMP TABLE out AS SELECT * FROM sales ORDER BY region ASC, price DESC',
};

for (const [name, sql] of Object.entries(operations)) {
  let best = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    await db.run(sql);
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  console.log(`${name} ${best.toFixed(1)}`);
}

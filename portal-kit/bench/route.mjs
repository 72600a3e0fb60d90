// The route from a teacher page to a student page through the dev host, with the pages in
// the embedded engine and in browser tabs: the same two pages (bench/route/), the same
// plugin module and classroom. Runs take turns; each prints the one-way time's and the
// round trip's p50 and p99, and the end a table of the browsers' p50 over the engine's.
//
//   node bench/route.mjs [RUNS] [BROWSER...]     (default: 3 runs, chromium firefox)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DevHost } from '../devhost-client.js';

const folder = path.join(path.dirname(fileURLToPath(import.meta.url)), 'route');
const runs = Number(process.argv[2] ?? 3);
const browsers = process.argv.length > 3 ? process.argv.slice(3) : ['chromium', 'firefox'];
const modes = ['engine', ...browsers];

/** @param {number[]} values @param {number} share */
function percentile(values, share) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

/** @param {'engine' | 'chromium' | 'firefox'} mode */
async function measure(mode) {
    const host = await DevHost.start({ browser: mode, students: 1, serve: folder });
    try {
        await host.start();
        for (;;) {
            const rows = await host.traffic();
            const result = rows.find((row) => row.crossing === 'page-to-plugin' && row.call === 'business routeMeasured');
            if (result)
                return JSON.parse(result.payload);
            await host.steps({ do: 'wait', ms: 200 });
        }
    } finally {
        await host.close();
    }
}

/** @type {Record<string, number[]>} */
const medians = Object.fromEntries(modes.map((mode) => [mode, []]));
for (let run = 1; run <= runs; ++run) {
    for (const mode of modes) {
        const { oneWay, roundTrip } = await measure(/** @type {any} */ (mode));
        const p50 = percentile(oneWay, 0.5);
        medians[mode].push(p50);
        console.log(`run ${run} ${mode.padEnd(8)} one-way p50 ${p50.toFixed(3)} ms, p99 ${percentile(oneWay, 0.99).toFixed(3)} ms;`
            + ` round trip p50 ${percentile(roundTrip, 0.5).toFixed(3)} ms, p99 ${percentile(roundTrip, 0.99).toFixed(3)} ms`
            + ` (${oneWay.length} changes)`);
    }
}
console.log('\none-way p50 over the engine\'s, run by run:');
for (const mode of browsers)
    console.log(`  ${mode.padEnd(8)} ${medians[mode].map((p50, run) => (p50 / medians.engine[run]).toFixed(2)).join('  ')}`);

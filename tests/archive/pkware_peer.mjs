// Runs node-pkware (the pinned npm package) over a list of jobs for the
// archive tests: node pkware_peer.mjs JOBS.json
// Each job is {"op": "explode" | "implode", "in": path, "out": path} and,
// for implode, "type": "ascii" | "binary" and "dict": 1024 | 2048 | 4096.
// The result of a job goes to "out"; a job that fails writes its message to
// out + ".err" instead. The exit code is 0 when every job ran.
//
// Both directions use node-pkware's stream form. Its buffer form
// ('node-pkware/simple') sizes its output at the input's length plus 5 bytes
// and silently drops whatever goes beyond, so data that does not compress
// comes out cut short, without its end symbol. The stream form writes only
// the header and one zero byte (no literal, no end symbol) for inputs of 1
// or 2 bytes.
import { readFileSync, writeFileSync } from 'node:fs'
import { Readable } from 'node:stream'
import { explode, implode, stream, Compression, DictionarySize } from 'node-pkware'

const dictSizes = { 1024: DictionarySize.Small, 2048: DictionarySize.Medium, 4096: DictionarySize.Large }
const types = { ascii: Compression.Ascii, binary: Compression.Binary }

function run(handler, input) {
  return new Promise((resolve, reject) => {
    const chunks = []
    Readable.from([input])
      .pipe(stream.through(handler))
      .on('data', (chunk) => chunks.push(chunk))
      .on('end', () => resolve(Buffer.concat(chunks)))
      .on('error', reject)
  })
}

const jobs = JSON.parse(readFileSync(process.argv[2], 'utf8'))
for (const job of jobs) {
  const input = readFileSync(job.in)
  try {
    let handler
    if (job.op === 'explode') {
      handler = explode()
    } else {
      if (!(job.type in types) || !(job.dict in dictSizes)) throw new Error(`bad job ${JSON.stringify(job)}`)
      handler = implode(types[job.type], dictSizes[job.dict])
    }
    writeFileSync(job.out, await run(handler, input))
  } catch (error) {
    writeFileSync(job.out + '.err', String(error && error.message ? error.message : error))
  }
}

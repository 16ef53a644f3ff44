// Throughput of node-pkware's implode (the pinned npm package, stream form)
// for bench/implode.cpp: node pkware_implode.mjs FILE ascii|binary ROUNDS
// Prints "<seconds per round> <compressed bytes>" for dictionary 4096; the
// time covers the compression only, not node's start-up or the file read.
// The input goes in as 64 KiB pieces, as a file read as a stream comes.
import { readFileSync } from 'node:fs'
import { Readable } from 'node:stream'
import { implode, stream, Compression, DictionarySize } from 'node-pkware'

const [file, type, roundsText] = process.argv.slice(2)
const input = readFileSync(file)
const pieces = []
for (let at = 0; at < input.length; at += 65536) pieces.push(input.subarray(at, at + 65536))
const rounds = Number(roundsText)
const compression = type === 'ascii' ? Compression.Ascii : Compression.Binary

function run() {
  return new Promise((resolve, reject) => {
    let size = 0
    Readable.from(pieces)
      .pipe(stream.through(implode(compression, DictionarySize.Large)))
      .on('data', (chunk) => { size += chunk.length })
      .on('end', () => resolve(size))
      .on('error', reject)
  })
}

let size = await run() // warm-up
const start = process.hrtime.bigint()
for (let i = 0; i < rounds; i++) size = await run()
const seconds = Number(process.hrtime.bigint() - start) / 1e9 / rounds
console.log(`${seconds} ${size}`)

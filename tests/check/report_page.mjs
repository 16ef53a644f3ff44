// The page of zvkbx report in a real browser: Debian's chromium, headless,
// driven by playwright-core (the pinned npm package), on the sample post
// office and on a damaged copy of it.
//   node report_page.mjs ZVKBX_TOOL BUILD_FOLDER
// For each post office and each screen (1280x800, 390x844): every figure the
// page shows for the queues, the mailboxes and the archive days equals
// `report --json` of the same post office, read from the page's text; the
// page makes no request and logs no error; nothing overflows sideways; a
// screenshot goes to BUILD_FOLDER/report-OFFICE-WxH.png. The damaged copy's
// findings (those of `check --json`) are on the page, texts from files
// escaped. Then the progress line: on a pseudo-terminal, not on a pipe, not
// with --json.
import { spawnSync } from 'node:child_process'
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { delimiter, join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { chromium } from 'playwright-core'

const [tool, buildFolder] = process.argv.slice(2)
if (!tool || !buildFolder) {
  console.error('usage: node report_page.mjs ZVKBX_TOOL BUILD_FOLDER')
  process.exit(2)
}

let failures = 0
function expect(ok, what) {
  if (!ok) {
    failures++
    console.error(`FAIL: ${what}`)
  }
}
function same(got, want, what) {
  expect(got === want, `${what}: page shows ${JSON.stringify(got)}, --json says ${JSON.stringify(want)}`)
}

const scratch = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'zvkbx-report-page-'))
const env = { ...process.env, ZVKBX_DRIVES: `P=${scratch}` }
delete env.ZVKBX_TRACE

function zvkbx(args, check = true) {
  const r = spawnSync(tool, args, { env, encoding: 'utf8', maxBuffer: 64 << 20 })
  if (check && r.status !== 0 && r.status !== 1)
    throw new Error(`zvkbx ${args.join(' ')}: status ${r.status}: ${r.stderr}`)
  return r
}

// ---- the two post offices ----------------------------------------------------

zvkbx(['sample', join(scratch, 'sample')])
const damaged = join(scratch, 'damaged')
cpSync(join(scratch, 'sample'), damaged, { recursive: true })
{
  // The copy's folders are its own.
  const ini = join(damaged, 'start', 'pskbx.ini')
  writeFileSync(ini, readFileSync(ini, 'latin1').replaceAll('\\sample\\', '\\damaged\\'), 'latin1')
  const box = join(damaged, 'post', '00000007')
  const headers = readdirSync(box).filter((n) => /^[0-9a-f]{8}\.zas$/.test(n)).sort()
  // A header cut short, and a letter taken away from another consignment.
  truncateSync(join(box, headers[0]), 200)
  const letters = readdirSync(box).filter((n) => n.endsWith('.dop') && n !== headers[0].replace('.zas', '.dop'))
  rmSync(join(box, letters[0]))
  // A stray folder whose name holds HTML, a mailbox nobody owns, and users
  // with names outside ASCII, one with a mailbox, one without.
  mkdirSync(join(damaged, 'post', '<i>x&y'))
  mkdirSync(join(damaged, 'post', '00000099'))
  mkdirSync(join(damaged, 'post', '0000003c'))
  const root = ['-C', `P:\\damaged\\start`]
  zvkbx([...root, 'user', 'add', '3C', '--mailbox', 'DVORAKOVA', '--full-name', 'Šárka Dvořáková', '--file', 'acc'])
  zvkbx([...root, 'user', 'add', '3D', '--mailbox', 'CERNY', '--full-name', 'Jiří Černý', '--file', 'acc'])
}
const offices = [
  { name: 'sample', root: 'P:\\sample\\start' },
  { name: 'damaged', root: 'P:\\damaged\\start' },
]

// ---- the browser -------------------------------------------------------------

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const p = join(dir, name)
    if (dir && existsSync(p)) return p
  }
  throw new Error(`${name} is not on PATH`)
}

// The cells of a table's rows as the page's text, by column header.
async function tableRows(page, selector) {
  return page.$$eval(`${selector} tr`, (rows) => {
    const heads = Array.from(rows[0].querySelectorAll('th')).map((th) => th.innerText.trim())
    return rows.slice(1).map((row) => {
      const cells = Array.from(row.cells).map((td) => td.innerText.trim())
      const out = { gap: row.classList.contains('gap'), cells }
      heads.forEach((h, i) => (out[h] = cells[i]))
      return out
    })
  })
}

const dash = (v) => (v === null || v === undefined || v === '' ? '–' : String(v))

function compareQueues(rows, doc, office) {
  same(rows.length, doc.queues.folders.length, `${office}: queue rows`)
  doc.queues.folders.forEach((q, i) => {
    const row = rows[i] || {}
    const at = `${office}: queue ${q.queue}`
    same((row.Queue || '').split('\n')[0], q.queue, `${at}: name`)
    same((row.Queue || '').split('\n').slice(1).join('').trim(), q.path, `${at}: folder`)
    same(row.Consignments, String(q.consignments), `${at}: consignments`)
    same(row.Bytes, String(q.bytes), `${at}: bytes`)
    same(row.Oldest, dash(q.oldest), `${at}: oldest`)
    same(row.Newest, dash(q.newest), `${at}: newest`)
    same(row.Stuck, String(q.stuck), `${at}: stuck`)
  })
}

function compareMailboxes(rows, doc, office) {
  same(rows.length, doc.mailboxes.length, `${office}: mailbox rows`)
  doc.mailboxes.forEach((m, i) => {
    const row = rows[i] || {}
    const at = `${office}: mailbox ${m.id}`
    same((row.Mailbox || '').split('\n')[0], m.id, `${at}: identifier`)
    same(row.Owner, dash(m.owner), `${at}: owner`)
    same(row.Consignments, String(m.consignments), `${at}: consignments`)
    same(row.Bytes, String(m.bytes), `${at}: bytes`)
    same(row.Unread, String(m.unread), `${at}: unread`)
    const c = m.last_change
    same(row['Last change'], c ? `change ${c.change} of ${c.message} (ChangeID ${c.change_id})` : '–', `${at}: last change`)
    same(row['Changed at'], c ? dash(c.time) : '–', `${at}: its time`)
  })
}

function compareArchive(rows, doc, office) {
  const days = doc.archive.days
  same(days.length, doc.archive.span_days, `${office}: days of the span`)
  const shown = new Map()
  for (const row of rows) {
    if (row.gap) {
      // "FROM to TO: no volume (N days)" or "DAY: no volume"
      const m = /^(\d{4}-\d\d-\d\d)(?: to (\d{4}-\d\d-\d\d))?: no volume/.exec(row.cells[0])
      expect(m, `${office}: gap row ${row.cells[0]}`)
      if (!m) continue
      for (const d of days) if (d.day >= m[1] && d.day <= (m[2] || m[1])) shown.set(d.day, { gap: true })
    } else {
      shown.set(row.Day, row)
    }
  }
  for (const d of days) {
    const row = shown.get(d.day)
    const at = `${office}: archive day ${d.day}`
    expect(row, `${at}: not on the page`)
    if (!row) continue
    if (d.parts === 0) {
      expect(row.gap, `${at}: has no volume, but the page shows figures`)
      continue
    }
    expect(!row.gap, `${at}: shown as a gap`)
    same(row.Parts, String(d.parts), `${at}: parts`)
    same(row.Members, String(d.members), `${at}: members`)
    same(row['Bytes before'], String(d.bytes_before), `${at}: bytes before`)
    same(row['Bytes after'], String(d.bytes_after), `${at}: bytes after`)
    same(row.Ratio, d.ratio === null ? '–' : d.ratio.toFixed(3), `${at}: ratio`)
  }
  expect(days.some((d) => d.parts > 0), `${office}: the sample's archive volume is not in the span`)
}

const browser = await chromium.launch({ executablePath: onPath('chromium'), headless: true })
try {
  for (const office of offices) {
    const doc = JSON.parse(zvkbx(['-C', office.root, 'report', '--json']).stdout)
    const file = join(scratch, `${office.name}.html`)
    const made = zvkbx(['-C', office.root, 'report', '-o', file])
    same(made.status, 0, `${office.name}: report status`)
    const check = JSON.parse(zvkbx(['-C', office.root, 'check', '--json']).stdout)
    const url = pathToFileURL(file).href

    for (const [width, height] of [
      [1280, 800],
      [390, 844],
    ]) {
      const size = `${width}x${height}`
      const context = await browser.newContext({ viewport: { width, height }, offline: true })
      const page = await context.newPage()
      const requests = []
      const errors = []
      page.on('request', (r) => {
        if (r.url() !== url) requests.push(r.url())
      })
      page.on('console', (m) => {
        if (m.type() === 'error') errors.push(m.text())
      })
      page.on('pageerror', (e) => errors.push(String(e)))
      await page.goto(url, { waitUntil: 'load' })
      await page.waitForTimeout(200)
      expect(requests.length === 0, `${office.name} ${size}: requests made: ${requests.join(', ')}`)
      expect(errors.length === 0, `${office.name} ${size}: console errors: ${errors.join(' | ')}`)
      const overflow = await page.evaluate(() => {
        const wide = []
        for (const el of document.querySelectorAll('body *')) {
          const r = el.getBoundingClientRect()
          if (r.width > 0 && r.right > window.innerWidth + 0.5) wide.push(el.tagName + (el.id ? '#' + el.id : ''))
        }
        return { scroll: document.documentElement.scrollWidth, inner: window.innerWidth, wide: wide.slice(0, 5) }
      })
      expect(overflow.scroll <= overflow.inner && overflow.wide.length === 0,
        `${office.name} ${size}: overflows sideways: ${JSON.stringify(overflow)}`)
      await page.screenshot({ path: join(buildFolder, `report-${office.name}-${size}.png`), fullPage: true })

      if (width === 1280) {
        compareQueues(await tableRows(page, '#queue-table'), doc, office.name)
        compareMailboxes(await tableRows(page, '#mailbox-table'), doc, office.name)
        compareArchive(await tableRows(page, '#archive-table'), doc, office.name)
        const text = await page.innerText('body')
        same(text.includes(doc.office.name), true, `${office.name}: the post office's name`)
        const health = await page.innerText('#health')
        for (const f of check.findings) {
          expect(health.includes(f.file), `${office.name}: finding's file ${f.file} not on the page`)
          expect(health.includes(f.what), `${office.name}: finding "${f.what}" not on the page`)
        }
        same(JSON.stringify(doc.health.findings), JSON.stringify(check.findings), `${office.name}: findings of report and check`)
        if (office.name === 'damaged') {
          expect(check.findings.length >= 3, `damaged: only ${check.findings.length} findings`)
          expect(health.includes('<i>x&y'), 'damaged: the folder named with HTML is not shown as text')
          same(await page.locator('#health i').count(), 0, 'damaged: HTML from a file name became markup')
          for (const name of ['Šárka Dvořáková', 'Jiří Černý'])
            expect(text.includes(name), `damaged: the name ${name} is not on the page as it is`)
          const without = doc.users.without_mailbox.map((u) => u.name)
          expect(without.includes('Jiří Černý'), `damaged: users without a mailbox: ${JSON.stringify(without)}`)
          expect(doc.users.mailboxes_without_user.some((m) => m.id === '00000099'),
            'damaged: the mailbox of 00000099 has no user')
        }
      }
      await context.close()
    }
  }
} finally {
  await browser.close()
}

// ---- progress ----------------------------------------------------------------

// The command's output through a pseudo-terminal (standard error a
// terminal), by Python's pty module.
const ptyRun = `
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out = b""
while True:
    try:
        b = os.read(fd, 65536)
    except OSError:
        break
    if not b:
        break
    out += b
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(status))
`
function onTerminal(args) {
  return spawnSync('python3', ['-c', ptyRun, tool, ...args], { env, encoding: 'utf8', maxBuffer: 64 << 20 })
}

const root = ['-C', offices[0].root]
const progressCases = [
  { args: ['check'], line: /\rcheck: 0 of (\d+) subjects[\s\S]*\rcheck: \1 of \1 subjects/ },
  { args: ['report', '-o', join(scratch, 'tty.html')], line: /\rreport: check: 0 of \d+ subjects[\s\S]*\rreport: figures: \d+ of \d+ folders/ },
  { args: ['archive', 'verify', '--all'], line: /\rarchive verify: 0 of 1 volumes[\s\S]*\rarchive verify: 1 of 1 volumes/ },
]
for (const c of progressCases) {
  const tty = onTerminal([...root, ...c.args])
  expect(c.line.test(tty.stdout), `progress of ${c.args[0]} on a terminal: ${JSON.stringify(tty.stdout.slice(0, 300))}`)
  const piped = spawnSync(tool, [...root, ...c.args], { env, encoding: 'utf8' })
  expect(!/ of \d+ (subjects|folders|volumes)/.test(piped.stderr) && !piped.stderr.includes('\r'),
    `progress of ${c.args[0]} on a pipe: ${JSON.stringify(piped.stderr)}`)
  const json = onTerminal([...root, ...c.args, '--json'])
  expect(!/ of \d+ (subjects|folders|volumes)/.test(json.stdout), `progress of ${c.args[0]} --json on a terminal: ${JSON.stringify(json.stdout.slice(0, 200))}`)
}

if (failures === 0) rmSync(scratch, { recursive: true, force: true })
else console.error(`kept ${scratch}`)
console.log(failures === 0 ? 'report page: all checks passed' : `report page: ${failures} failures`)
process.exit(failures === 0 ? 0 : 1)

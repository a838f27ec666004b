// The website's real client: a page of the website's domain, opened in the
// system's Chromium as a public HTTPS site, calls the host agent on
// 127.0.0.1:53128 as the website does. Usage: node website_test.mjs AGENT_BINARY
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const agentBinary = process.argv[2];
const agentBase = 'http://127.0.0.1:53128';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zen-browser-'));
const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const listen = (server) => new Promise((r) => server.listen(0, '127.0.0.1', () => r(server.address().port)));

// A self-signed certificate for the website's host name.
execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=www.zenmara.com',
  '-addext', 'subjectAltName=DNS:www.zenmara.com,DNS:evil.example', '-keyout', path.join(work, 'key.pem'),
  '-out', path.join(work, 'cert.pem')], { stdio: 'ignore' });
const site = https.createServer({ key: fs.readFileSync(path.join(work, 'key.pem')), cert: fs.readFileSync(path.join(work, 'cert.pem')) },
  (req, res) => { res.writeHead(200, { 'Content-Type': 'text/html' }); res.end('<!doctype html><title>Zenmara</title>'); });
const pagePort = await listen(site);

const maps = { '/maps/1': 'MAP-ONE', '/maps/2': 'MAP-TWO', '/maps/3': 'MAP-THREE' };
const mapHost = http.createServer((req, res) => {
  const body = maps[req.url];
  res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/octet-stream' });
  res.end(body ?? 'missing');
});
const mapPort = await listen(mapHost);
const mapBase = `http://127.0.0.1:${mapPort}`;

const docs = path.join(work, 'docs');
const agent = spawn(agentBinary, [], {
  env: { ...process.env, LOCALAPPDATA: path.join(work, 'local'), HOME: path.join(work, 'home'),
    XDG_CONFIG_HOME: path.join(work, 'config'), XDG_DOCUMENTS_DIR: docs },
  stdio: 'ignore',
});
const mapsFolder = path.join(docs, 'StarCraft', 'Maps', 'Download');

let browser;
try {
  let up = false;
  for (let i = 0; i < 100 && !up; i++) {
    up = await new Promise((r) => http.get(`${agentBase}/health`, (res) => { res.resume(); r(res.statusCode === 200); }).on('error', () => r(false)));
    if (!up) await sleep(100);
  }
  check(up, 'the host agent serves /health');

  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--ignore-certificate-errors',
      '--host-resolver-rules=MAP www.zenmara.com 127.0.0.1, MAP evil.example 127.0.0.1',
      `--ip-address-space-overrides=127.0.0.1:${pagePort}=public`],
  });
  const websiteOrigin = `https://www.zenmara.com:${pagePort}`;
  const context = await browser.newContext();
  await context.grantPermissions(['local-network-access'], { origin: websiteOrigin });
  const page = await context.newPage();
  await page.goto(`${websiteOrigin}/`);

  const results = await page.evaluate(async ({ agentBase, mapBase }) => {
    const out = {};
    const health = await fetch(`${agentBase}/health`);
    out.health = await health.json();
    // A JSON body makes this a CORS pre-flighted request.
    const one = await fetch(`${agentBase}/download`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ url: `${mapBase}/maps/1`, filename: '브라우저 맵', title: 'Browser Map' }) });
    out.download = { status: one.status, body: await one.json() };
    const bad = await fetch(`${agentBase}/api/download`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ title: 'no url' }) });
    out.error = { status: bad.status, body: await bad.text() };
    const batch = await fetch(`${agentBase}/batch-download`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ maps: [{ url: `${mapBase}/maps/2`, filename: 'two' }, { url: `${mapBase}/maps/3`, title: 'three' }] }) });
    out.batch = await batch.json();
    return out;
  }, { agentBase, mapBase });

  check(results.health.ok === true && results.health.agent === 'ZenmaraAgent', 'the page reads /health');
  check(results.download.status === 200 && results.download.body.fileName === '브라우저 맵.scx', 'POST /download answers with the saved name');
  check(results.error.status === 400 && JSON.parse(results.error.body).message === 'url is required', 'an error reply is readable by the page');
  check(results.batch.ok === true && results.batch.count === 2, 'the batch is accepted');
  check(fs.readFileSync(path.join(mapsFolder, '브라우저 맵.scx'), 'utf8') === 'MAP-ONE', 'the map landed in the maps folder');
  let batchDone = false;
  for (let i = 0; i < 50 && !batchDone; i++) {
    batchDone = fs.existsSync(path.join(mapsFolder, 'two.scx')) && fs.existsSync(path.join(mapsFolder, 'three.scx'));
    if (!batchDone) await sleep(100);
  }
  check(batchDone && fs.readFileSync(path.join(mapsFolder, 'three.scx'), 'utf8') === 'MAP-THREE', 'the batch maps landed');

  // Another site cannot read the agent, and cannot make it act by a plain link.
  const evilOrigin = `https://evil.example:${pagePort}`;
  await context.grantPermissions(['local-network-access'], { origin: evilOrigin });
  const evil = await context.newPage();
  await evil.goto(`${evilOrigin}/`);
  const evilRead = await evil.evaluate(async (agentBase) => {
    try { await (await fetch(`${agentBase}/health`)).text(); return 'read'; } catch { return 'blocked'; }
  }, agentBase);
  check(evilRead === 'blocked', 'a foreign origin cannot read /health');
  const before = fs.readdirSync(mapsFolder).length;
  const image = await evil.evaluate(async (url) => new Promise((r) => {
    const img = new Image(); img.onload = () => r('loaded'); img.onerror = () => r('refused'); img.src = url;
  }), `${agentBase}/open-folder`);
  const log = fs.readFileSync(path.join(work, 'local', 'ZenmaraAgent', 'agent_run.log'), 'utf8');
  check(image === 'refused' && !log.includes('Opening download folder'), 'an <img> link to /open-folder does nothing');
  check(fs.readdirSync(mapsFolder).length === before, 'nothing else was written');
} catch (e) {
  check(false, `unexpected: ${e.stack ?? e}`);
} finally {
  if (browser) await browser.close();
  agent.kill('SIGTERM');
  site.close();
  mapHost.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failures.length ? 1 : 0);

// Joining a class: the pupils' address as a QR code on the teacher's page, in Chromium against the real server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { abreAula, sinAula } from "./aula.mjs";
import { abreNavegador } from "./navegador.mjs";

const razon = await sinAula();
if (razon) console.log(`# pruebas de la entrada en clase omitidas: ${razon}`);
const salta = { skip: razon || false };

let navegador;
const carpeta = mkdtempSync(join(tmpdir(), "union-"));
before(async () => {
  if (!razon) navegador = await abreNavegador();
});
after(async () => {
  await navegador?.close();
  rmSync(carpeta, { recursive: true, force: true });
});

// What zbarimg reads in a picture, or null when it is not installed.
function leeQr(png) {
  try {
    return execFileSync("zbarimg", ["--raw", "-q", png], { encoding: "utf8" }).trim();
  } catch (e) {
    if (e.code === "ENOENT") return null;
    throw e;
  }
}

test("the teacher's page and its projector view show a QR code that reads back as the pupils' address", salta,
     async (t) => {
  const aula = await abreAula("--sin-resultados");
  const contexto = await navegador.newContext();
  try {
    const p = await contexto.newPage();
    await p.goto(aula.profesor());
    await p.waitForSelector("#codigo:not([hidden]) #codigo-qr[src]");
    assert.equal(await p.locator("#codigo-direccion").textContent(), aula.url);
    for (const vista of ["normal", "proyección"]) {
      if (vista === "proyección") await p.click("#proyectar");
      const captura = join(carpeta, `qr-${vista}.png`);
      await p.screenshot({ path: captura, fullPage: true });
      const leido = leeQr(captura);
      if (leido === null) return t.skip("falta zbarimg (zbar-tools)");
      assert.equal(leido, aula.url, vista);
    }
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});

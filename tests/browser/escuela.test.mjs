// Two classroom servers behind nginx, set up as the README says: pupils' pages through nginx land on both.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, test } from "node:test";
import { abreAula, hasta, sinAula } from "./aula.mjs";
import { abreNginx, nginx } from "./escuela.mjs";
import { abreNavegador, conNombre } from "./navegador.mjs";

const razon = existsSync(nginx) ? await sinAula() : `falta nginx (${nginx}; apt-get install nginx, o tests/setup)`;
if (razon) console.log(`# pruebas de la escuela omitidas: ${razon}`);

let navegador;
before(async () => {
  if (!razon) navegador = await abreNavegador();
});
after(async () => navegador?.close());

// Every pupil comes through nginx from one address: the servers must not take them for one machine.
const porEquipo = ["--limite", "sesiones-por-equipo=100", "--limite", "sesiones=100"];
const direccion = (aula) => new URL(aula.url).host;

test("pupils through nginx land on both servers of the school", { skip: razon || false }, async () => {
  const servidores = [await abreAula(...porEquipo), await abreAula(...porEquipo)];
  const proxy = await abreNginx(servidores.map(direccion));
  const contextos = [];
  try {
    for (let i = 0; i < 4; ++i) {
      const contexto = await navegador.newContext();
      await conNombre(contexto, `Alumno ${i + 1}`);
      contextos.push(contexto);
      const pagina = await contexto.newPage();
      await pagina.goto(proxy.url);
      await pagina.keyboard.press("Enter");
      await pagina.waitForSelector('#pantalla[data-estado="jugando"]', { timeout: 15000 });
    }
    const enCada = () => servidores.map((s) => s.alumnos().length);
    await hasta(() => enCada().reduce((a, b) => a + b) === 4, `cuatro procesos de alumno: ${enCada()}`, 10000);
    assert.deepEqual(enCada(), [2, 2], "nginx reparte las sesiones entre los dos servidores");
  } finally {
    for (const contexto of contextos) await contexto.close();
    await proxy.cierra();
    for (const s of servidores) await s.cierra();
  }
});

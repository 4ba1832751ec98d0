// Writes docs/screenshots/pagina-{telefono,tableta,portatil}.png: the pupil's page from the real classroom
// (TRIVEL_BINARIO, or the default build's program) on a question with the bar on its second option, as a
// phone held upright, a tablet and a laptop show it; then docs/screenshots/profesor.png, the teacher's page
// of that class, each of those pupils having answered wrong. Run by hand; commit the pictures when they change.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { abreNavegador, conNombre } from "./navegador.mjs";

const raiz = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const aparatos = [
  ["telefono", { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
  ["tableta", { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true }],
  ["portatil", { viewport: { width: 1366, height: 768 }, deviceScaleFactor: 1 }],
];

process.env.TRIVEL_BINARIO ??= join(raiz, "build", "default", "src", "trivelmandusa");
const { abreAula } = await import("./aula.mjs");  // after the program is named: it reads it as it loads
const aula = await abreAula("--sin-resultados", "--clase", "3.º B");
const navegador = await abreNavegador();
const alumnos = ["Lucía", "Martín", "Sofía"];
const abiertos = [];
try {
  for (const [i, [nombre, opciones]] of aparatos.entries()) {
    const contexto = await navegador.newContext(opciones);
    await conNombre(contexto, alumnos[i]);
    abiertos.push(contexto);
    const pagina = await contexto.newPage();
    await pagina.goto(aula.url);
    const fila = (n, texto) => pagina.waitForFunction(
        ([n, t]) => document.querySelectorAll("#pantalla > .fila")[n].textContent.includes(t), [n, texto]);
    await pagina.keyboard.press("Enter");
    await fila(23, "Pulsar  letra 'c' para continuar...");
    for (const [tecla, n, texto] of [["c", 0, "EJERCICIOS"], ["1", 5, "1.Prehistoria"], ["1", 4, "¿En qué período"],
                                     ["ArrowDown", 11, "2. En el Paleolítico"]]) {
      await pagina.keyboard.press(tecla);
      await fila(n, texto);
    }
    await pagina.waitForFunction(() => document.querySelector("#lector").textContent === "2. En el Paleolítico");
    await pagina.locator("#pantalla").blur();
    const ruta = join(raiz, "docs", "screenshots", `pagina-${nombre}.png`);
    await pagina.screenshot({ path: ruta });
    console.log(ruta);
    await pagina.keyboard.press("Enter");
  }
  const profesor = await (await navegador.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
  await profesor.goto(aula.profesor());
  await profesor.waitForFunction((n) => [...document.querySelectorAll("#alumnos tbody tr")]
    .filter((f) => f.cells[5].textContent === "1").length === n, alumnos.length);
  const ruta = join(raiz, "docs", "screenshots", "profesor.png");
  await profesor.screenshot({ path: ruta });
  console.log(ruta);
  for (const contexto of abiertos) await contexto.close();
} finally {
  await navegador.close();
  await aula.cierra();
}

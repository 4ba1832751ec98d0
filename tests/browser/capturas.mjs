// Writes docs/screenshots/pagina-{telefono,tableta,portatil}.png: the pupil's page from the real classroom
// (TRIVEL_BINARIO, or the default build's program) on a question with the bar on its second option, as a
// phone held upright, a tablet and a laptop show it. Run by hand; commit the pictures when they change.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { abreNavegador } from "./navegador.mjs";

const raiz = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const aparatos = [
  ["telefono", { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
  ["tableta", { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 1, isMobile: true, hasTouch: true }],
  ["portatil", { viewport: { width: 1366, height: 768 }, deviceScaleFactor: 1 }],
];

process.env.TRIVEL_BINARIO ??= join(raiz, "build", "default", "src", "trivelmandusa");
const { abreAula } = await import("./aula.mjs");  // after the program is named: it reads it as it loads
const aula = await abreAula();
const navegador = await abreNavegador();
try {
  for (const [nombre, opciones] of aparatos) {
    const contexto = await navegador.newContext(opciones);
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
    await contexto.close();
  }
} finally {
  await navegador.close();
  await aula.cierra();
}

// The real classroom server, started for a test on a free port of 127.0.0.1.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const binario = process.env.TRIVEL_BINARIO;

// Whatever the classroom records goes to a folder of the tests' own, removed when they end.
const datos = mkdtempSync(join(tmpdir(), "aula-datos-"));
process.on("exit", () => rmSync(datos, { recursive: true, force: true }));

// Why the server tests cannot run here, or null when they can: a build without the classroom says so.
export async function sinAula() {
  if (!binario) return "TRIVEL_BINARIO no dice dónde está el programa";
  try {
    await (await abreAula()).cierra();
    return null;
  } catch (e) {
    if (e.message.includes("no trae el aula")) return e.message.split("\n")[0];
    throw e;
  }
}

export function puertoLibre() {
  return new Promise((listo, fallo) => {
    const s = createServer();
    s.once("error", fallo);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => listo(port));
    });
  });
}

// Resolves once the server has said all it says on opening; `estado()` is its last status line, `alumnos()` its children.
export async function abreAula(...opciones) {
  return abreAulaEn(await puertoLibre(), ...opciones);
}

// The same on a port of the test's choosing: a classroom started again where the pages knew it.
export async function abreAulaEn(puerto, ...opciones) {
  const proceso = spawn(binario, ["--aula", `127.0.0.1:${puerto}`, ...opciones],
                        { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, XDG_DATA_HOME: datos } });
  let salida = "";
  let errores = "";
  proceso.stderr.on("data", (d) => (errores += d));
  await new Promise((listo, fallo) => {
    const limite = setTimeout(() => fallo(new Error(`el aula no se abrió: ${salida}${errores}`)), 10000);
    proceso.stdout.on("data", (d) => {
      salida += d;
      // Its last start-up line: the teacher's address before it may come in a later write than the first.
      if (salida.includes("Ctrl+C cierra el aula")) {
        clearTimeout(limite);
        listo();
      }
    });
    proceso.once("exit", (codigo) => fallo(new Error(`el aula terminó (${codigo}): ${salida}${errores}`)));
  });
  const cerrada = new Promise((listo) => proceso.once("exit", (codigo, senal) => listo(codigo ?? senal)));
  return {
    url: `http://127.0.0.1:${puerto}/`,
    // The teacher's page with its key, as the server prints it.
    profesor: () => /^Página del profesorado: (\S+)$/m.exec(salida)?.[1],
    salida: () => salida,
    estado() {
      const lineas = salida.split(/[\r\n]/).filter((l) => l.startsWith("Alumnos conectados"));
      return lineas.at(-1)?.trim() ?? "";
    },
    alumnos() {
      try {
        return execFileSync("pgrep", ["-P", String(proceso.pid)], { encoding: "utf8" }).split("\n").filter(Boolean);
      } catch {
        return [];
      }
    },
    async cierra() {
      proceso.kill("SIGTERM");
      return cerrada;
    },
    // Ended as a power cut would: no word to anyone.
    async mata() {
      proceso.kill("SIGKILL");
      return cerrada;
    },
  };
}

// Polls `condicion` until it holds, failing with `que` after `ms`.
export async function hasta(condicion, que, ms = 5000) {
  const fin = Date.now() + ms;
  for (;;) {
    if (await condicion()) return;
    if (Date.now() > fin) throw new Error(`no llegó a cumplirse: ${que}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

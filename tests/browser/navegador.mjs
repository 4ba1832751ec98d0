// Headless Chromium for the page's tests, and a stand-in for the classroom server's side of the protocol.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";

const raiz = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const web = join(raiz, "web");
// The protocol's constants, which the build writes from the C++ header.
const protocolo = process.env.TRIVEL_PROTOCOLO ?? join(raiz, "build", "default", "web", "protocolo.js");

export function rutaDeChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const nombre of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${nombre}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  return null;
}

// Playwright adds --no-sandbox on its own (Chromium needs it only as root) and gives every launch a fresh
// --user-data-dir of its own, which it removes on close.
export function abreNavegador() {
  return chromium.launch({
    executablePath: rutaDeChromium(),
    args: ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--no-first-run", "--disable-quic"],
  });
}

// The code page's glyphs, read from the console layer's own table.
export const cp437 = (() => {
  const fuente = readFileSync(join(raiz, "console", "cp437.h"), "utf8");
  const cuerpo = fuente.slice(fuente.indexOf("cp437_glyphs"), fuente.indexOf("};"));
  const tabla = [...cuerpo.matchAll(/U'(\\u[0-9A-Fa-f]{4}|\\'|\\\\|[^'])'/g)].map(([, t]) =>
    t.startsWith("\\u") ? parseInt(t.slice(2), 16) : t.slice(-1).codePointAt(0));
  if (tabla.length !== 256) throw new Error(`cp437.h: ${tabla.length} glifos en lugar de 256`);
  return tabla;
})();
// The classic palette as the console layer defines it, colour numbers 0-15, as [red, green, blue].
const rgb = [...readFileSync(join(raiz, "console", "palette.h"), "utf8").matchAll(/\{(\d+), (\d+), (\d+)\}/g)]
                .map((m) => m.slice(1).map(Number));
// The same colours as CSS writes them.
export const paleta = rgb.map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);
const codigoDe = new Map(cp437.map((cp, i) => [cp, i]).reverse());
function codigo(caracter) {
  const c = codigoDe.get(caracter.codePointAt(0));
  if (c === undefined) throw new Error(`sin código en la página de códigos: ${caracter}`);
  return c;
}

export const URL_PAGINA = "http://aula.localhost/";

// Serves web/ for the page's own address; anything else is refused, so no test reaches the network.
export async function sirvePagina(pagina) {
  const tipos = { html: "text/html", js: "text/javascript", css: "text/css", svg: "image/svg+xml" };
  await pagina.route("**/*", (ruta) => {
    const url = new URL(ruta.request().url());
    if (url.host !== "aula.localhost") return ruta.abort();
    const nombre = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    if (!/^[a-z]+\.(html|js|css|svg)$/.test(nombre)) return ruta.fulfill({ status: 404 });
    const fichero = nombre === "protocolo.js" ? protocolo : join(web, nombre);
    return ruta.fulfill({ body: readFileSync(fichero), contentType: tipos[nombre.split(".")[1]] });
  });
}

// A screen of 80 x 25 cells on the server's side, sending only what changed since the last frame.
export class Pantalla {
  constructor() {
    this.celdas = Array.from({ length: 2000 }, () => [0x20, 0x07]);
    this.enviadas = null;
  }

  escribe(fila, columna, atributo, texto) {
    for (const caracter of texto) this.celdas[fila * 80 + columna++] = [codigo(caracter), atributo];
    return this;
  }

  // A box of double lines, as the quiz draws its frames.
  caja(x1, y1, x2, y2, atributo) {
    this.escribe(y1, x1, atributo, "╔" + "═".repeat(x2 - x1 - 1) + "╗");
    for (let f = y1 + 1; f < y2; ++f) this.escribe(f, x1, atributo, "║").escribe(f, x2, atributo, "║");
    return this.escribe(y2, x1, atributo, "╚" + "═".repeat(x2 - x1 - 1) + "╝");
  }

  marco() {
    const bytes = [2];
    for (let f = 0; f < 25; ++f) {
      let c = 0;
      while (c < 80) {
        const i = f * 80 + c;
        const igual = (k) => this.enviadas && this.enviadas[k][0] === this.celdas[k][0] &&
                             this.enviadas[k][1] === this.celdas[k][1];
        if (igual(i)) {
          ++c;
          continue;
        }
        const atributo = this.celdas[i][1];
        const desde = c;
        while (c < 80 && !igual(f * 80 + c) && this.celdas[f * 80 + c][1] === atributo) ++c;
        bytes.push(f, desde, atributo, c - desde, ...this.celdas.slice(i, f * 80 + c).map(([k]) => k));
      }
    }
    this.enviadas = this.celdas.map((c) => [...c]);
    return Buffer.from(bytes);
  }
}

export const mensaje = {
  hola(version = 3) {
    const b = Buffer.alloc(2 + 512 + 48);
    b[0] = 1;
    b[1] = version;
    cp437.forEach((cp, i) => b.writeUInt16LE(cp, 2 + 2 * i));
    rgb.flat().forEach((v, i) => (b[514 + i] = v));
    return b;
  },
  cursor: (columna, fila, forma) => Buffer.from([3, columna, fila, forma]),
  tono(hercios, ms) {
    const b = Buffer.from([4, 0, 0, 0, 0]);
    b.writeUInt16LE(hercios, 1);
    b.writeUInt16LE(ms, 3);
    return b;
  },
  fin: (estado) => Buffer.from([5, estado]),
  lleno: () => Buffer.from([6]),
  anuncio: (texto) => Buffer.from([7, ...[...texto].map(codigo)]),
  // A frame's cells and what is said of it, in one message.
  celdasConAnuncio: (celdas, texto) => Buffer.concat([celdas, Buffer.from([0xff, ...[...texto].map(codigo)])]),
};

// A pupil who has given that name before in this tab: the form comes filled in, and Enter enters it.
export function conNombre(contexto, nombre) {
  return contexto.addInitScript((n) => {
    if (!sessionStorage.getItem("trivelmandusa-sesion")) sessionStorage.setItem("trivelmandusa-sesion", JSON.stringify({ nombre: n }));
  }, nombre);
}

// Plays the server's side of every session the page opens: `guion(sesion)` runs once per WebSocket, and
// its first message, who the pupil is, is kept apart from the keys.
export async function simulaAula(pagina, guion) {
  const sesiones = [];
  await pagina.routeWebSocket("ws://aula.localhost/sesion", (ws) => {
    const teclas = [];
    const esperando = [];
    const sesion = {
      ws,
      teclas,
      envia: (b) => ws.send(b),
      cierra: (code, reason) => ws.close(code ? { code, reason } : undefined),
      // The next key the page sends, as the text it sent.
      siguienteTecla: () => new Promise((listo) => (teclas.length ? listo(teclas.shift()) : esperando.push(listo))),
    };
    ws.onMessage((m) => {
      if (sesion.presentacion === undefined) sesion.presentacion = m;
      else if (esperando.length) esperando.shift()(m);
      else teclas.push(m);
    });
    sesiones.push(sesion);
    guion(sesion);
  });
  return sesiones;
}

export async function textoDeFila(pagina, fila) {
  return pagina.locator(`#pantalla > .fila:nth-child(${fila + 1})`).textContent();
}

// Where one cell is on the page: its row's box cut in 80 columns.
export async function cajaDeCelda(pagina, fila, columna) {
  const f = await pagina.locator(`#pantalla > .fila:nth-child(${fila + 1})`).boundingBox();
  return { x: f.x + (columna * f.width) / 80, width: f.width / 80, y: f.y, height: f.height };
}

// How each cell of a row is painted, from the span of its run: its colour numbers, its computed colours and
// its drawing's mask.
export function celdasDeFila(pagina, fila) {
  return pagina.evaluate((f) => {
    const celdas = [];
    for (const s of document.querySelectorAll("#pantalla > .fila")[f].children) {
      const estilo = getComputedStyle(s);
      const celda = { fg: Number(s.dataset.fg), bg: Number(s.dataset.bg), color: estilo.color,
                      fondo: estilo.backgroundColor, mascara: getComputedStyle(s, "::before").maskImage };
      for (const _ of s.textContent) celdas.push(celda);
    }
    return celdas;
  }, fila);
}

// The colours of the cells of one row from one column on, as [foreground, background] numbers.
export async function coloresDeFila(pagina, fila, desde, cuantas) {
  return (await celdasDeFila(pagina, fila)).slice(desde, desde + cuantas).map((c) => [c.fg, c.bg]);
}

// Pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced), enough to look at what the page drew.
export function pixeles(png) {
  let p = 8;
  let ancho, alto, canales;
  const datos = [];
  while (p < png.length) {
    const largo = png.readUInt32BE(p);
    const tipo = png.toString("latin1", p + 4, p + 8);
    const cuerpo = png.subarray(p + 8, p + 8 + largo);
    if (tipo === "IHDR") {
      ancho = cuerpo.readUInt32BE(0);
      alto = cuerpo.readUInt32BE(4);
      if (cuerpo[8] !== 8 || cuerpo[12] !== 0) throw new Error("PNG no admitido");
      canales = { 2: 3, 6: 4 }[cuerpo[9]];
    } else if (tipo === "IDAT") datos.push(cuerpo);
    p += 12 + largo;
  }
  const crudo = inflateSync(Buffer.concat(datos));
  const fila = ancho * canales;
  const salida = Buffer.alloc(fila * alto);
  for (let y = 0; y < alto; ++y) {
    const filtro = crudo[y * (fila + 1)];
    for (let x = 0; x < fila; ++x) {
      const v = crudo[y * (fila + 1) + 1 + x];
      const a = x >= canales ? salida[y * fila + x - canales] : 0;
      const b = y > 0 ? salida[(y - 1) * fila + x] : 0;
      const c = x >= canales && y > 0 ? salida[(y - 1) * fila + x - canales] : 0;
      const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      salida[y * fila + x] = (v + [0, a, b, (a + b) >> 1, paeth][filtro]) & 0xff;
    }
  }
  return { ancho, alto, en: (x, y) => [...salida.subarray((y * ancho + x) * canales, (y * ancho + x) * canales + 3)] };
}

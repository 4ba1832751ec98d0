// One pupil against everyone else, through the real nginx of the README's example: behind --proxy the
// classroom tells computers apart by the address nginx forwards, so one computer's wrong keys or flood of
// connections harm only itself. Each computer is a loopback address of its own (127.0.0.2, 127.0.0.3, ...),
// which nginx sees as the client and forwards in X-Forwarded-For.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { test } from "node:test";
import { abreAula, sinAula } from "./aula.mjs";
import { abreNginx, nginx } from "./escuela.mjs";

const razon = !existsSync(nginx) ? `falta nginx (${nginx}; apt-get install nginx, o tests/setup)` : await sinAula();
if (razon) console.log(`# pruebas tras el proxy omitidas: ${razon}`);

// One classroom behind nginx, which sees it as both servers of its example; nginx connects from 127.0.0.1.
async function tras(opciones, cuerpo) {
  const aula = await abreAula("--sin-resultados", "--proxy", "127.0.0.1", ...opciones);
  const servidor = new URL(aula.url).host;
  const proxy = await abreNginx([servidor, servidor]);
  try {
    await cuerpo(aula, proxy);
  } finally {
    await proxy.cierra();
    await aula.cierra();
  }
}

function estado(url, desde, clave) {
  return new Promise((listo, fallo) => {
    const pedido = request(new URL("profesor/estado", url), { localAddress: desde, headers: { "X-Clave": clave } },
                           (respuesta) => {
                             respuesta.resume();
                             respuesta.on("end", () => listo(respuesta.statusCode));
                           });
    pedido.once("error", fallo);
    pedido.end();
  });
}

test("one computer's wrong keys through nginx lock out only that computer, not the teacher",
     { skip: razon || false }, async () => {
  await tras([], async (aula, proxy) => {
    const clave = /#clave=(\w+)$/.exec(aula.profesor())[1];
    const alumno = "127.0.0.2";
    const respuestas = [];
    for (let i = 0; i < 20; ++i) respuestas.push(await estado(proxy.url, alumno, "mala"));
    assert.deepEqual(new Set(respuestas), new Set([401, 429]), "the wrong keys are refused, then not looked at");
    assert.equal(await estado(proxy.url, alumno, clave), 429, "that computer is no longer heard");
    assert.equal(await estado(proxy.url, "127.0.0.3", clave), 200, "the teacher's computer is");
  });
});

// A connection through nginx that asks for the pupils' WebSocket; `datos` gathers what comes back.
function sesion(url, desde) {
  const { hostname, port, host } = new URL(url);
  const socket = connect({ host: hostname, port, localAddress: desde });
  socket.on("error", () => {});
  socket.datos = Buffer.alloc(0);
  socket.on("data", (d) => (socket.datos = Buffer.concat([socket.datos, d])));
  socket.write(`GET /sesion HTTP/1.1\r\nHost: ${host}\r\nOrigin: http://${host}\r\nUpgrade: websocket\r\n` +
               "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
  return socket;
}

// Resolves once `socket` has what `basta` looks for in its data, or has closed; says which.
function espera(socket, basta) {
  return new Promise((listo) => {
    const mira = () => {
      if (basta(socket.datos)) listo(true);
      else if (socket.destroyed || socket.readableEnded) listo(false);
      else return false;
      socket.off("data", mira).off("close", mira).off("end", mira);
      return true;
    };
    if (!mira()) socket.on("data", mira).on("close", mira).on("end", mira);
  });
}

// A client's text frame, masked as every client's must be (the mask is zero: the bytes go as they are).
function trama(texto) {
  const datos = Buffer.from(texto);
  return Buffer.concat([Buffer.from([0x81, 0x80 | datos.length, 0, 0, 0, 0]), datos]);
}

// The first byte of the first frame's payload after the upgrade's answer, once it has come.
function primerMensaje(datos) {
  const inicio = datos.indexOf("\r\n\r\n") + 4;
  if (inicio < 4 || datos.length < inicio + 2) return undefined;
  const largo = datos[inicio + 1] & 0x7f;
  const carga = inicio + 2 + (largo === 126 ? 2 : largo === 127 ? 8 : 0);
  return datos.length > carga ? datos[carga] : undefined;
}

// Each time on a classroom and an nginx of its own: nginx takes a server that closed connections it had
// passed on as down for a while, which would refuse the next phone's upgrade.
test("one computer's flood of upgrades through nginx leaves a pupil whose name comes late admitted",
     { skip: razon || false }, async () => {
  const admitidos = [];
  for (let vez = 1; vez <= 5; ++vez) {
    await tras(["--maximo", "5"], async (_, proxy) => {
      const telefono = sesion(proxy.url, "127.0.0.3");
      const inundacion = [];
      try {
        assert.ok(await espera(telefono, (d) => d.includes("\r\n\r\n")), "the phone's upgrade is answered");
        assert.match(telefono.datos.toString(), /^HTTP\/1\.1 101 /);
        // Many more than the room's waiting connections in all, while the name is on its way.
        for (let i = 0; i < 120; ++i) inundacion.push(sesion(proxy.url, "127.0.0.2"));
        await new Promise((r) => setTimeout(r, 150));
        telefono.write(trama(`\nTeléfono ${vez}`));
        await espera(telefono, (d) => primerMensaje(d) !== undefined);
        admitidos.push(primerMensaje(telefono.datos) === 0x08);
      } finally {
        telefono.destroy();
        for (const s of inundacion) s.destroy();
      }
    });
  }
  assert.deepEqual(admitidos, [true, true, true, true, true], "admitted each time");
});

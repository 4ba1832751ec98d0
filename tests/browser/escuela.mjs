// A school's classroom as the README sets it up: nginx, from the README's own example, in front of two
// classroom servers, all on loopback ports of this machine and run as an ordinary user.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hasta, puertoLibre } from "./aula.mjs";

export const nginx = process.env.NGINX ?? "/usr/sbin/nginx";

// The nginx block the README shows, exactly as a teacher would copy it.
export function ejemploDelLeeme() {
  const leeme = readFileSync(new URL("../../README.md", import.meta.url), "utf8");
  const desde = leeme.indexOf("Con nginx, por ejemplo:");
  if (desde < 0) throw new Error("el README ya no trae el ejemplo de nginx");
  return /```\n([\s\S]*?)```/.exec(leeme.slice(desde))[1];
}

// The example with this machine's ports in place of the school's addresses; every place must be found, so
// that a change to the README's example cannot leave the test behind.
export function configuracion(ejemplo, puerto, servidores) {
  const cambios = [
    [/listen 80;/, `listen 127.0.0.1:${puerto};`],
    [/server 10\.0\.0\.11:8080 /, `server ${servidores[0]} `],
    [/server 10\.0\.0\.12:8080 /, `server ${servidores[1]} `],
  ];
  let bloque = ejemplo;
  for (const [que, por] of cambios) {
    if (!que.test(bloque)) throw new Error(`el ejemplo de nginx del README ya no dice ${que}`);
    bloque = bloque.replace(que, por);
  }
  // What a system's nginx.conf gives around the example: here, all of it inside the test's own folder.
  return `daemon off;
pid nginx.pid;
error_log error.log warn;
events {}
http {
    access_log off;
    client_body_temp_path tmp/body;
    proxy_temp_path tmp/proxy;
    fastcgi_temp_path tmp/fastcgi;
    uwsgi_temp_path tmp/uwsgi;
    scgi_temp_path tmp/scgi;
${bloque}}
`;
}

function escucha(puerto) {
  return new Promise((listo) => {
    const s = connect(puerto, "127.0.0.1");
    s.once("connect", () => s.end(() => listo(true)));
    s.once("error", () => listo(false));
  });
}

// Starts nginx in a folder of its own in front of `servidores` ("127.0.0.1:PUERTO" each); resolves once it
// listens.
export async function abreNginx(servidores) {
  const carpeta = mkdtempSync(join(tmpdir(), "trivel-nginx-"));
  // As root nginx's workers are nobody: they must reach their temporary folders.
  chmodSync(carpeta, 0o755);
  mkdirSync(join(carpeta, "tmp"), { mode: 0o777 });
  chmodSync(join(carpeta, "tmp"), 0o777);
  const puerto = await puertoLibre();
  writeFileSync(join(carpeta, "nginx.conf"), configuracion(ejemploDelLeeme(), puerto, servidores));
  const proceso = spawn(nginx, ["-p", carpeta, "-c", join(carpeta, "nginx.conf"), "-e", join(carpeta, "error.log")],
                        { stdio: ["ignore", "ignore", "pipe"] });
  let errores = "";
  proceso.stderr.on("data", (d) => (errores += d));
  const terminado = new Promise((listo) => proceso.once("exit", (codigo, senal) => listo(codigo ?? senal)));
  let salio = false;
  terminado.then(() => (salio = true));
  try {
    await hasta(async () => salio || (await escucha(puerto)), "nginx escucha", 10000);
    if (salio) throw new Error(`nginx terminó: ${errores}`);
  } catch (e) {
    rmSync(carpeta, { recursive: true, force: true });
    throw e;
  }
  return {
    url: `http://127.0.0.1:${puerto}/`,
    errores: () => (existsSync(join(carpeta, "error.log")) ? readFileSync(join(carpeta, "error.log"), "utf8") : ""),
    async cierra() {
      proceso.kill("SIGTERM");
      await terminado;
      rmSync(carpeta, { recursive: true, force: true });
    },
  };
}

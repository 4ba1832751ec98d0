"use strict";

// The teacher's page: what the class does, within a second, from the classroom server's live view; the
// key (from the address's fragment, which no request carries) goes in a header of every request.
(() => {
  const CADA = 1000;  // ms between two looks at the class
  const PAUSA_MAYOR = 5000;  // ms at most between two tries while the server does not answer
  const $ = (id) => document.getElementById(id);
  const numeros = new Set(["temas", "primera", "errores", "saltos"]);
  let clave = new URLSearchParams(location.hash.slice(1)).get("clave") ?? "";
  let orden = { campo: "nombre", sube: true };
  let ordenPreguntas = null;  // the order the class first saw them in
  let ultimo = null;
  let espera = null;
  let pausa = CADA;  // grows after each failed look, back to CADA after one that worked
  let guardadas = [];  // the classes kept, as the store last listed them
  // The pupils' address is asked at each look until it has come: one failed answer must not leave the
  // projector without it.
  let codigoVisto = false;

  function pide(ruta, opciones = {}) {
    return fetch(ruta, { ...opciones, headers: { "X-Clave": clave }, cache: "no-store" });
  }

  function pideClave(motivo) {
    clearTimeout(espera);
    for (const id of ["en-clase", "proyeccion", "anteriores", "acciones"]) $(id).hidden = true;
    $("pide-clave").hidden = false;
    $("clave-problema").textContent = motivo;
    $("clave").focus();
  }

  $("pide-clave").addEventListener("submit", (e) => {
    e.preventDefault();
    clave = $("clave").value.trim();
    history.replaceState(null, "", `#clave=${encodeURIComponent(clave)}`);
    mira();
  });

  // A refused key, or the server gone: true when the answer is not one to show.
  function rechazada(respuesta) {
    if (respuesta.status === 401) pideClave("La clave del profesorado no es la de esta clase.");
    else if (respuesta.status === 429) pideClave("Demasiadas claves equivocadas: espere un minuto y vuelva a intentarlo.");
    else return false;
    return true;
  }

  // A failed look (a proxy's 502, the server restarting, the network) is tried again, each time a little
  // later, and the page says so.
  function reintenta(motivo) {
    pausa = Math.min(2 * pausa, PAUSA_MAYOR);
    $("conexion").textContent = `${motivo} Se vuelve a intentar en ${Math.round(pausa / 1000)} s.`;
    $("conexion").hidden = false;
    espera = setTimeout(mira, pausa);
  }

  async function mira() {
    clearTimeout(espera);
    const primera = ultimo === null;
    try {
      const respuesta = await pide("profesor/estado");
      if (rechazada(respuesta)) return;
      if (!respuesta.ok) return reintenta(`No se ha podido conectar con el aula (respuesta ${respuesta.status}).`);
      ultimo = await respuesta.json();
    } catch {
      return reintenta("No se ha podido conectar con el aula: ¿se ha cerrado o se está reiniciando?");
    }
    pausa = CADA;
    $("conexion").hidden = true;
    $("pide-clave").hidden = true;
    $("acciones").hidden = false;
    muestra(ultimo);
    if (primera) {
      clases();
    } else {
      listaGuardadas();
    }
    if (!codigoVisto) codigo();
    espera = setTimeout(mira, CADA);
  }

  const celda = (fila, texto, clase) => {
    const td = fila.insertCell();
    td.textContent = texto;
    if (clase) td.className = clase;
    return td;
  };
  // A count as the program writes one: "8080", "10 000" (non-breaking spaces from five digits on).
  const numero = (n) => {
    const cifras = String(Math.abs(n));
    return (n < 0 ? "-" : "") + (cifras.length < 5 ? cifras : cifras.replace(/\B(?=(\d{3})+$)/g, "\u00A0"));
  };
  const porCiento = (parte, todo) => (todo ? `${Math.round((100 * parte) / todo)}\u00A0%` : "—");
  // "04/01/2027 12:08", as the reports and the console write a moment.
  const fecha = (momento) => {
    const d = new Date(momento);
    const dos = (n) => String(n).padStart(2, "0");
    return `${dos(d.getDate())}/${dos(d.getMonth() + 1)}/${d.getFullYear()} ${dos(d.getHours())}:${dos(d.getMinutes())}`;
  };
  // One of the analysis's figures: "33,3 %", or a dash when it cannot be worked out.
  const cifra = (x) => (x === null || x === undefined ? "—"
    : `${x.toLocaleString("es-ES", { minimumFractionDigits: 1, maximumFractionDigits: 1, useGrouping: false })}\u00A0%`);

  function muestra(clase) {
    $("clase").textContent = clase.clase;
    $("almacen").textContent = !clase.grabando ? "Esta clase no guarda resultados."
                             : clase.problema ? `El almacén de resultados falla: ${clase.problema}. La clase sigue; ` +
                                                "los resultados se conservan en memoria hasta que puedan guardarse."
                             : "Los resultados se guardan.";
    $("almacen").className = clase.problema ? "falla" : "";
    $("aviso").textContent = clase.aviso;
    $("aviso").hidden = !clase.aviso;
    $("csv").hidden = $("xlsx").hidden = !clase.grabando;
    const proyectando = $("proyectar").getAttribute("aria-pressed") === "true";
    $("en-clase").hidden = proyectando;
    $("proyeccion").hidden = !proyectando;
    alumnos(clase.alumnos);
    analisisDeLaClase(clase.analisis);
    preguntas(clase.preguntas);
    proyeccion(clase);
  }

  function analisisDeLaClase(a) {
    $("analisis-clase").textContent = !a || a.alumnos === 0 ? "" :
      `${numero(a.alumnos)} ${a.alumnos === 1 ? "alumno" : "alumnos"}, ${numero(a.preguntas)} ${a.preguntas === 1 ? "pregunta" : "preguntas"}` +
      ` · % de aciertos a la primera: media ${cifra(a.media)}, mediana ${cifra(a.mediana)}, desviación ${cifra(a.desviacion)}`;
  }

  function compara(a, b) {
    const [x, y] = [a[orden.campo], b[orden.campo]];
    const d = typeof x === "string" ? x.localeCompare(y, "es", { sensitivity: "base" }) : Number(x) - Number(y);
    return (orden.sube ? d : -d) || a.nombre.localeCompare(b.nombre, "es");
  }

  function alumnos(lista) {
    const cuerpo = $("alumnos").tBodies[0];
    const filas = [...lista].sort(compara).map((a) => {
      const fila = document.createElement("tr");
      fila.dataset.nombre = a.nombre;
      if (!a.conectado) fila.className = "fuera";
      // Each name in its own direction (a Hebrew one among Latin ones stays as written), on one line.
      const nombre = celda(fila, "", "nombre");
      nombre.appendChild(document.createElement("bdi")).textContent = a.nombre;
      celda(fila, a.expulsado ? "expulsado" : a.conectado ? "sí" : "no");
      celda(fila, a.pregunta ? `${a.tema}: ${a.pregunta}` : "");
      for (const campo of numeros) celda(fila, numero(a[campo]), "numero");
      const acciones = fila.insertCell();
      if (!a.expulsado) {
        const boton = document.createElement("button");
        boton.type = "button";
        boton.className = "expulsar";
        boton.textContent = "Expulsar";
        boton.setAttribute("aria-label", `Expulsar a ${a.nombre}`);
        boton.addEventListener("click", () => expulsa(a.nombre));
        acciones.appendChild(boton);
      }
      return fila;
    });
    cuerpo.replaceChildren(...filas);
    $("sin-alumnos").hidden = lista.length > 0;
  }

  function respuestas(p) {
    const total = p.elegidas.reduce((a, b) => a + b, 0);
    return p.opciones.map((texto, i) => {
      const linea = document.createElement("span");
      linea.className = i === p.correcta ? "opcion correcta" : "opcion";
      linea.textContent = `${i === p.correcta ? "✓ " : ""}${texto}: ${numero(p.elegidas[i])} (${porCiento(p.elegidas[i], total)})`;
      return linea;
    });
  }

  // What a question's column sorts by; a figure that cannot be worked out, and no warning, go last.
  const clavePregunta = {
    tema: (p) => p.tema,
    texto: (p) => p.texto,
    vistas: (p) => p.vistas,
    acierto: (p) => (p.vistas ? p.primera / p.vistas : null),
    facilidad: (p) => p.facilidad ?? null,
    discriminacion: (p) => p.discriminacion ?? null,
    erronea: (p) => p.erronea || null,
    aviso: (p) => p.nivel_aviso || null,
  };

  function comparaPreguntas(a, b) {
    const [x, y] = [clavePregunta[ordenPreguntas.campo](a), clavePregunta[ordenPreguntas.campo](b)];
    if (x === null || y === null) return (x === null) - (y === null);
    const d = typeof x === "string" ? x.localeCompare(y, "es", { sensitivity: "base" }) : x - y;
    return ordenPreguntas.sube ? d : -d;
  }

  function preguntas(lista) {
    const ordenadas = ordenPreguntas ? [...lista].sort(comparaPreguntas) : lista;
    const filas = ordenadas.map((p) => {
      const fila = document.createElement("tr");
      if (p.aviso) fila.className = "con-aviso";
      celda(fila, p.tema);
      celda(fila, p.texto);
      celda(fila, numero(p.vistas), "numero");
      celda(fila, porCiento(p.primera, p.vistas), "numero");
      celda(fila, cifra(p.facilidad), "numero");
      celda(fila, cifra(p.discriminacion), "numero");
      celda(fila, p.erronea ? `${p.erronea} (${numero(p.erronea_veces)})` : "");
      celda(fila, p.aviso ?? "");
      fila.insertCell().replaceChildren(...respuestas(p));
      return fila;
    });
    $("preguntas").tBodies[0].replaceChildren(...filas);
  }

  // Only the class's totals and the questions' bars: nothing of one pupil, so the whole class may see it.
  function proyeccion(clase) {
    const suma = (campo) => clase.alumnos.reduce((n, a) => n + a[campo], 0);
    const vistas = clase.preguntas.reduce((n, p) => n + p.vistas, 0);
    const totales = [
      ["Alumnos", numero(clase.alumnos.length)],
      ["Conectados", numero(clase.alumnos.filter((a) => a.conectado).length)],
      ["Temas terminados", numero(suma("temas"))],
      ["% de aciertos a la primera", porCiento(suma("primera"), vistas)],
    ];
    $("totales").replaceChildren(...totales.flatMap(([nombre, valor]) => [
      Object.assign(document.createElement("dt"), { textContent: nombre }),
      Object.assign(document.createElement("dd"), { textContent: valor }),
    ]));
    $("barras").replaceChildren(...clase.preguntas.map((p) => {
      const bloque = document.createElement("div");
      bloque.className = "pregunta-barras";
      bloque.appendChild(Object.assign(document.createElement("h3"), { textContent: p.texto }));
      if (p.aviso) bloque.appendChild(Object.assign(document.createElement("p"), { className: "aviso", textContent: p.aviso }));
      const total = p.elegidas.reduce((a, b) => a + b, 0);
      p.opciones.forEach((texto, i) => {
        const barra = document.createElement("div");
        barra.className = i === p.correcta ? "barra correcta" : "barra";
        barra.appendChild(Object.assign(document.createElement("span"), { textContent: `${i === p.correcta ? "✓ " : ""}${texto}` }));
        const relleno = document.createElement("div");
        relleno.className = "relleno";
        relleno.style.width = total ? `${(100 * p.elegidas[i]) / total}%` : "0";
        barra.appendChild(relleno);
        barra.appendChild(Object.assign(document.createElement("span"), { textContent: porCiento(p.elegidas[i], total) }));
        bloque.appendChild(barra);
      });
      return bloque;
    }));
  }

  for (const th of document.querySelectorAll("#alumnos th[data-campo]")) {
    th.querySelector("button").addEventListener("click", () => {
      const campo = th.dataset.campo;
      orden = { campo, sube: orden.campo === campo ? !orden.sube : !numeros.has(campo) };
      for (const otro of document.querySelectorAll("#alumnos th[data-campo]")) otro.removeAttribute("aria-sort");
      th.setAttribute("aria-sort", orden.sube ? "ascending" : "descending");
      if (ultimo) alumnos(ultimo.alumnos);
    });
  }

  for (const th of document.querySelectorAll("#preguntas th[data-campo]")) {
    th.querySelector("button").addEventListener("click", () => {
      const campo = th.dataset.campo;
      const texto = campo === "tema" || campo === "texto" || campo === "erronea";
      ordenPreguntas = { campo, sube: ordenPreguntas?.campo === campo ? !ordenPreguntas.sube : texto || campo === "aviso" };
      for (const otro of document.querySelectorAll("#preguntas th[data-campo]")) otro.removeAttribute("aria-sort");
      th.setAttribute("aria-sort", ordenPreguntas.sube ? "ascending" : "descending");
      if (ultimo) preguntas(ultimo.preguntas);
    });
  }

  // The pupils' address, and its QR code where the server draws one, for the projector and the phones.
  async function codigo() {
    try {
      const [direccion, qr] = await Promise.all([pide("profesor/direccion"), pide("profesor/qr.svg")]);
      if (!direccion.ok) return;
      $("codigo-direccion").textContent = await direccion.text();
      if (qr.ok) $("codigo-qr").src = URL.createObjectURL(await qr.blob());
      $("codigo-qr").hidden = !qr.ok;
      $("codigo").hidden = false;
      codigoVisto = true;
    } catch {
      // The next look asks again.
    }
  }

  $("proyectar").addEventListener("click", () => {
    const si = $("proyectar").getAttribute("aria-pressed") !== "true";
    $("proyectar").setAttribute("aria-pressed", String(si));
    if (ultimo) muestra(ultimo);
  });

  async function expulsa(nombre) {
    if (!confirm(`¿Expulsar a «${nombre}»? No podrá volver a entrar en esta clase.`)) return;
    const respuesta = await pide(`profesor/expulsar?alumno=${encodeURIComponent(nombre)}`, { method: "POST" });
    if (!rechazada(respuesta)) mira();
  }

  $("terminar").addEventListener("click", async () => {
    if (!confirm("¿Terminar la clase? Se cierran los ejercicios de toda la clase.")) return;
    const respuesta = await pide("profesor/terminar", { method: "POST" });
    if (rechazada(respuesta)) return;
    clearTimeout(espera);
    $("almacen").textContent = "La clase ha terminado.";
  });

  // The name in its own characters (filename*, RFC 5987), or else the plain one.
  function nombreDelFichero(cabecera) {
    const utf8 = /filename\*=UTF-8''([^;]+)/i.exec(cabecera)?.[1];
    if (utf8) {
      try {
        return decodeURIComponent(utf8);
      } catch {
        // A name badly encoded falls back on the plain one.
      }
    }
    return /filename="([^"]+)"/.exec(cabecera)?.[1];
  }

  // A report as a file of its own: fetched with the key, then saved under the name the server gives.
  // Said until the next download works: the class's own status line is rewritten every second.
  function descargaFallida(motivo) {
    $("descarga-problema").textContent = `No se ha podido descargar el informe: ${motivo}`;
    $("descarga-problema").hidden = false;
  }

  async function descarga(formato, id) {
    let respuesta;
    try {
      respuesta = await pide(`profesor/informe?formato=${formato}${id ? `&clase=${id}` : ""}`);
      if (rechazada(respuesta)) return;
      if (!respuesta.ok) return descargaFallida((await respuesta.text()).trim());
    } catch {
      return descargaFallida("el aula no responde.");
    }
    $("descarga-problema").hidden = true;
    const nombre = nombreDelFichero(respuesta.headers.get("Content-Disposition") ?? "") ?? `informe.${formato}`;
    const enlace = Object.assign(document.createElement("a"), { href: URL.createObjectURL(await respuesta.blob()), download: nombre });
    document.body.appendChild(enlace);
    enlace.click();
    enlace.remove();
    setTimeout(() => URL.revokeObjectURL(enlace.href), 10000);
  }

  $("csv").addEventListener("click", () => descarga("csv"));
  $("xlsx").addEventListener("click", () => descarga("xlsx"));

  async function clases() {
    try {
      const respuesta = await pide("profesor/clases");
      if (!respuesta.ok) return;
      guardadas = (await respuesta.json()).reverse();
    } catch {
      return;  // listed again with the next class's look that works
    }
    listaGuardadas();
  }

  // This class's pupils are counted as the live view has them: the store's count was of when the list came.
  function listaGuardadas() {
    const filas = guardadas.map((c) => {
      const fila = document.createElement("tr");
      celda(fila, c.esta ? `${c.nombre} (esta)` : c.nombre);
      celda(fila, fecha(c.empieza));
      celda(fila, numero(c.esta && ultimo ? ultimo.alumnos.length : c.alumnos), "numero");
      celda(fila, c.banco || "las preguntas del programa");
      const botones = fila.insertCell();
      for (const formato of ["csv", "xlsx"]) {
        const boton = Object.assign(document.createElement("button"), { type: "button", textContent: formato.toUpperCase() });
        boton.setAttribute("aria-label", `Informe de ${c.nombre} en ${formato.toUpperCase()}`);
        boton.addEventListener("click", () => descarga(formato, c.id));
        botones.appendChild(boton);
      }
      return fila;
    });
    $("clases").tBodies[0].replaceChildren(...filas);
    $("anteriores").hidden = filas.length === 0;
  }

  if (clave) mira();
  else pideClave("");
  document.documentElement.dataset.arrancada = "si";
})();

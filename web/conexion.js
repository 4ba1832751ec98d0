"use strict";

// The session with the classroom: the WebSocket, the messages it brings, and the notice over the screen
// that says where the session stands. #pantalla's data-estado says it too, for the browser tests: nombre,
// conectando, jugando, terminado, lleno, actualizar, perdido, error or expulsado.
window.conexion = (() => {
  const { VERSION, HOLA, CELDAS, CURSOR, TONO, FIN, LLENO, ANUNCIO, ADMITIDO, RECHAZADO, EXPULSADO } = protocolo;
  const { EN_OTRA_PAGINA, MAXIMO_BYTES_TECLA } = protocolo;
  // A session lost is tried again at once, then after pauses that grow to 5 s, for as long as the tab is open.
  const PAUSAS = [0, 500, 1000, 2000, 3000, 5000];
  const BYTES_HOLA = 2 + 256 * 2 + 16 * 3;

  const elemento = document.getElementById("pantalla");
  const aviso = document.getElementById("aviso");
  const avisoTexto = document.getElementById("aviso-texto");
  const avisoBoton = document.getElementById("aviso-boton");
  const reabierta = document.getElementById("reabierta");

  let socket = null;
  let estado = "nombre";
  let intentos = 0;  // since the last session that played
  let reintento = null;
  let vuelta = false;  // the classroom did not know the token: it has opened again

  // Where the session stands, here alone.
  function ponEstado(nuevo) {
    estado = nuevo;
    elemento.dataset.estado = nuevo;
  }

  function muestraAviso(nuevoEstado, mensaje, boton) {
    ponEstado(nuevoEstado);
    avisoTexto.textContent = mensaje;
    avisoBoton.hidden = !boton;
    if (boton) avisoBoton.textContent = boton;
    aviso.hidden = false;
    if (boton) avisoBoton.focus({ preventScroll: true });
  }

  function termina(nuevoEstado, mensaje, boton) {
    const s = socket;
    socket = null;
    pantalla.ocultaCursor();  // the quiz shows it again as it ends; over the notice it only distracts
    muestraAviso(nuevoEstado, mensaje, boton);
    if (s && s.readyState <= WebSocket.OPEN) s.close();
  }

  function fallo() {
    termina("error", "El aula ha enviado datos que esta página no entiende: recargue la página.", "Recargar");
  }

  function hola(b) {
    if (b[1] !== VERSION) {
      termina("actualizar", "La aplicación se ha actualizado: recargue la página.", "Recargar");
      return;
    }
    if (b.length !== BYTES_HOLA) return fallo();
    const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
    pantalla.ponPaleta(v, 2 + 256 * 2);
    pantalla.preparaTabla(v, 2);
    ponEstado("jugando");
    aviso.hidden = true;
    intentos = 0;
    reabierta.hidden = !vuelta;
    vuelta = false;
    elemento.focus({ preventScroll: true });
  }

  function recibe(datos) {
    if (!(datos instanceof ArrayBuffer)) return fallo();
    const b = new Uint8Array(datos);
    if (b.length === 0) return fallo();
    // Who the pupil is comes before the quiz's greeting.
    if (b[0] === ADMITIDO) return admitido(b);
    if (b[0] === RECHAZADO) {
      termina("nombre", "", null);
      entrada.olvida();
      return pideNombre(new TextDecoder().decode(b.subarray(1)));
    }
    if (b[0] === EXPULSADO) {
      entrada.olvida(true);
      return termina("expulsado", "Se ha cerrado su sesión desde la página del profesorado.", null);
    }
    if (!pantalla.preparada() && b[0] !== LLENO) return b[0] === HOLA && b.length >= 2 ? hola(b) : fallo();
    switch (b[0]) {
      case CELDAS:
        if (!pantalla.celdas(b)) fallo();
        return;
      case CURSOR:
        if (b.length !== 4 || !pantalla.cursor(b[1], b[2], b[3])) fallo();
        return;
      case TONO:
        if (b.length !== 5) return fallo();
        return sonido.toca(b[1] | (b[2] << 8), b[3] | (b[4] << 8));
      case FIN:
        if (b.length !== 2) return fallo();
        entrada.olvida();
        sonido.calla();
        return termina("terminado", "Ha terminado el ejercicio.", "Empezar de nuevo");
      case ANUNCIO:
        if (!pantalla.anuncia(b.subarray(1))) fallo();
        return;
      case LLENO:
        if (b.length !== 1) return fallo();
        return termina("lleno", "El aula está llena: inténtelo dentro de un rato.", "Volver a intentarlo");
      default:
        return fallo();
    }
  }

  function empieza() {
    clearTimeout(reintento);
    sonido.abre();
    pantalla.limpia();
    pantalla.olvidaTabla();
    ponEstado("conectando");
    if (intentos === 0) avisoTexto.textContent = "Conectando con el aula…";
    avisoBoton.hidden = true;
    const esquema = location.protocol === "https:" ? "wss:" : "ws:";
    const s = new WebSocket(`${esquema}//${location.host}/sesion`);
    s.binaryType = "arraybuffer";
    socket = s;
    s.onopen = () => s.send(entrada.presentacion());
    s.onmessage = (e) => {
      if (socket === s) recibe(e.data);
    };
    s.onclose = (e) => {
      if (socket !== s) return;
      sonido.calla();
      if (conexionPerdida(e.code) && entrada.tieneNombre()) return vuelveAIntentar();
      termina("perdido", motivoDelCierre(e.code, e.reason), entrada.vuelve() ? "Volver al ejercicio" : "Empezar de nuevo");
    };
  }

  // Not an end the classroom chose (a key not pressed for too long, the class closed, another tab).
  const conexionPerdida = (codigo) => ![1000, 1001, 1011, EN_OTRA_PAGINA].includes(codigo);

  function vuelveAIntentar() {
    const pausa = PAUSAS[Math.min(intentos, PAUSAS.length - 1)];
    intentos += 1;
    termina("perdido", "Se ha perdido la conexión con el aula: se vuelve a intentar…", null);
    reintento = setTimeout(empieza, pausa);
  }

  // How long the aula waited for a key, from the seconds its close carries: "60 minutos", "1 segundo".
  function espera(razon) {
    if (!/^[1-9][0-9]{0,8}$/.test(razon)) return null;
    const segundos = Number(razon);
    const [n, unidad] = segundos % 60 === 0 ? [segundos / 60, "minuto"] : [segundos, "segundo"];
    return `${n} ${unidad}${n === 1 ? "" : "s"}`;
  }

  // A session the aula closed without saying the quiz ended: the close code says why.
  function motivoDelCierre(codigo, razon) {
    switch (codigo) {
      case 1000: {
        const cuanto = espera(razon);
        return cuanto ? `La sesión se ha cerrado tras ${cuanto} sin pulsar ninguna tecla.`
                      : "La sesión se ha cerrado porque no se ha pulsado ninguna tecla en mucho tiempo.";
      }
      case 1001:
        return "El aula se ha cerrado.";
      case 1011:
        return "El ejercicio no ha podido seguir en el aula.";
      case EN_OTRA_PAGINA:
        return "El ejercicio sigue en otra pestaña o en otro equipo.";
      default:
        return "Se ha perdido la conexión con el aula.";
    }
  }

  function admitido(b) {
    const texto = new TextDecoder().decode(b.subarray(1));
    const salto = texto.indexOf("\n");
    const [token, nombre, clase = "", ...resto] = texto.split("\n");
    if (salto < 0 || resto.length > 0) return fallo();
    vuelta = entrada.admitido(token, nombre, clase);
  }

  function pideNombre(motivo) {
    ponEstado("nombre");
    avisoTexto.textContent = "";
    avisoBoton.hidden = true;
    aviso.hidden = false;
    entrada.pide(motivo, empieza);
  }

  function botonDeAviso() {
    if (estado === "actualizar" || estado === "error") location.reload();
    else {
      intentos = 0;
      empieza();
    }
  }

  aviso.addEventListener("click", (e) => {
    if (e.target === avisoBoton) botonDeAviso();
  });

  // A phone unlocked, a tab shown again: the quiz it left is taken up again.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible" && estado === "perdido" && entrada.vuelve()) {
      intentos = 0;
      empieza();
    }
  });

  return {
    estado: () => estado,
    // A key for the quiz, as a terminal would send it: only while it plays.
    envia(tecla) {
      if (estado !== "jugando" || !socket || socket.readyState !== WebSocket.OPEN) return;
      reabierta.hidden = true;  // said until the pupil goes on
      if (new TextEncoder().encode(tecla).length > MAXIMO_BYTES_TECLA) return;
      socket.send(tecla);
    },
    // Back to the quiz the tab had, or the name first.
    arranca() {
      if (entrada.vuelve()) empieza();
      else pideNombre("");
    },
  };
})();

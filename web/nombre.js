"use strict";

// The pupil's name, asked before the quiz, and the token that brings a reloaded page back to the same quiz
// (kept in sessionStorage: it lives as long as the tab, through a reload or a locked phone). The server
// checks the name again; these checks only save the pupil a round trip.
window.entrada = (() => {
  const MAXIMO = 30;
  const CLAVE = "trivelmandusa-sesion";
  const formulario = document.getElementById("entrada");
  const campo = document.getElementById("nombre");
  const problema = document.getElementById("nombre-problema");
  const sugerencias = document.getElementById("nombres");
  let lista = null;  // the class's names, when the teacher gave a list: folded name -> its spelling
  let alEntrar = null;

  // Two spellings of a name compare without case, accents or doubled spaces, as the server compares them.
  const plegado = (n) => n.normalize("NFD").replace(/\p{Mn}/gu, "").toLowerCase().replace(/ +/g, " ").trim();

  fetch("lista").then((r) => (r.ok ? r.json() : null)).then((nombres) => {
    if (!Array.isArray(nombres)) return;
    lista = new Map(nombres.map((n) => [plegado(n), n]));
    sugerencias.replaceChildren(...nombres.map((n) => Object.assign(document.createElement("option"), { value: n })));
  }).catch(() => {});

  // The name as it would be recorded, or why it cannot be.
  function comprueba(escrito) {
    const nombre = escrito.replace(/^ +| +$/g, "");
    if (!nombre) return { problema: "Escriba un nombre" };
    for (const c of nombre) {
      if (!/[\p{L}\u0300-\u036f0-9 .'-]/u.test(c)) {
        return { problema: `El nombre solo puede llevar letras, cifras, espacios y los signos . - ' (no «${c}»)` };
      }
    }
    if ([...nombre].length > MAXIMO) return { problema: `El nombre tiene más de ${MAXIMO} caracteres` };
    if (lista && !lista.has(plegado(nombre))) return { problema: "Ese nombre no está en la lista de la clase" };
    return { nombre: lista ? lista.get(plegado(nombre)) : nombre };
  }

  function guardado() {
    try {
      return JSON.parse(sessionStorage.getItem(CLAVE)) ?? {};
    } catch {
      return {};
    }
  }

  function guarda(datos) {
    try {
      sessionStorage.setItem(CLAVE, JSON.stringify(datos));
    } catch {}
  }

  formulario.addEventListener("submit", (e) => {
    e.preventDefault();
    const { nombre, problema: motivo } = comprueba(campo.value);
    problema.textContent = motivo ? `${motivo}.` : "";
    campo.setAttribute("aria-invalid", String(Boolean(motivo)));
    if (motivo) return;
    guarda({ nombre });
    formulario.hidden = true;
    const listo = alEntrar;
    alEntrar = null;
    listo?.();
  });

  return {
    // Shows the form, with the reason a name was refused if there is one; `listo` once a name is entered.
    pide(motivo, listo) {
      alEntrar = listo;
      problema.textContent = motivo ? `${motivo}.` : "";
      campo.value = guardado().nombre ?? campo.value;
      formulario.hidden = false;
      campo.focus({ preventScroll: true });
    },
    oculta() {
      formulario.hidden = true;
    },
    // The session's first message: the token it had (or nothing) and the name, and with a token the class
    // it was given in, so that a classroom started again takes the pupil back by name to the same class.
    presentacion() {
      const { token = "", nombre = "", clase = "" } = guardado();
      return token ? `${token}\n${nombre}\n${clase}` : `\n${nombre}`;
    },
    // True when the page came back with a token the classroom no longer knew: it has opened again.
    admitido(token, nombre, clase) {
      const antes = guardado().token;
      guarda({ token, nombre, clase });
      return Boolean(antes) && antes !== token;
    },
    // The quiz that went with the token is over; with `todo`, the name is forgotten too.
    olvida(todo) {
      guarda(todo ? {} : { nombre: guardado().nombre });
    },
    tieneNombre: () => Boolean(guardado().nombre),
    vuelve: () => Boolean(guardado().token),
  };
})();

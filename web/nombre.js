"use strict";

// The pupil's name, asked before the quiz, and the token that brings a reloaded page back to the same quiz
// (kept in sessionStorage: it lives as long as the tab, through a reload or a locked phone). The server
// checks the name again, against the class's list too, which never leaves it; these checks, the ones that
// need no list, only save the pupil a round trip.
window.entrada = (() => {
  const MAXIMO = 30;
  const MAXIMO_ACENTOS = 2;
  const CLAVE = "trivelmandusa-sesion";
  const formulario = document.getElementById("entrada");
  const campo = document.getElementById("nombre");
  const problema = document.getElementById("nombre-problema");
  let alEntrar = null;

  // The name as it would be recorded, or why it cannot be: the server's rules, character by character.
  function comprueba(escrito) {
    const nombre = escrito.normalize("NFC").replace(/^ +| +$/g, "");
    if (!nombre) return { problema: "Escriba un nombre" };
    let acentos = -1;  // on the letter before; none where an accent cannot go
    let letraOCifra = false;
    for (const c of nombre) {
      if (/\p{Default_Ignorable_Code_Point}/u.test(c)) {
        const codigo = c.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
        return { problema: `El nombre lleva un carácter que no se ve (U+${codigo})` };
      }
      if (/\p{M}/u.test(c)) {
        if (acentos < 0) return { problema: "El nombre lleva un acento que no va sobre ninguna letra" };
        if (++acentos > MAXIMO_ACENTOS) return { problema: "El nombre lleva más de dos acentos sobre una letra" };
        continue;
      }
      const letra = /\p{L}/u.test(c);
      acentos = letra ? 0 : -1;
      letraOCifra ||= letra || /[0-9]/.test(c);
      if (!letra && !/[0-9 .'-]/.test(c)) {
        return { problema: `El nombre solo puede llevar letras, cifras, espacios y los signos «.», «-» y «'» (no «${c}»)` };
      }
    }
    if ([...nombre].length > MAXIMO) return { problema: `El nombre tiene más de ${MAXIMO} caracteres` };
    if (!letraOCifra) return { problema: "El nombre necesita al menos una letra o una cifra" };
    return { nombre };
  }

  // A reason is said as a sentence; one that asks («¿Es «Ana»?») has its own stop.
  const frase = (motivo) => (!motivo ? "" : /[.?]$/.test(motivo) ? motivo : `${motivo}.`);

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
    problema.textContent = frase(motivo);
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
      problema.textContent = frase(motivo);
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

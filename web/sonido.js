"use strict";

// The quiz's tones: heard through Web Audio, and seen on the frame around the screen, sound or no sound.
// window.__tonos lists the last tones received, as {hercios, ms}, for the browser tests to read.
window.sonido = (() => {
  const { HASTA_EL_SIGUIENTE } = protocolo;
  const MAXIMO_TONOS_LISTADOS = 100;  // what the tests read of the tones, kept from growing for ever
  const marco = document.getElementById("marco");

  window.__tonos = [];

  const audio = {
    contexto: null,
    volumen: null,
    oscilador: null,
    silenciado: false,
    // Only from a gesture may a page make sound.
    abre() {
      if (this.contexto) return;
      try {
        this.contexto = new AudioContext();
        this.volumen = this.contexto.createGain();
        this.volumen.gain.value = this.silenciado ? 0 : 0.08;
        this.volumen.connect(this.contexto.destination);
      } catch {
        this.contexto = null;
      }
    },
    toca(hercios, ms) {
      if (!this.contexto) return;
      if (this.contexto.state === "suspended") this.contexto.resume();
      if (this.oscilador) this.oscilador.stop();
      this.oscilador = null;
      if (hercios === 0) return;
      const o = this.contexto.createOscillator();
      o.type = "square";
      o.frequency.value = hercios;
      o.connect(this.volumen);
      o.start();
      if (ms !== HASTA_EL_SIGUIENTE) o.stop(this.contexto.currentTime + ms / 1000);
      this.oscilador = o;
    },
    silencia(si) {
      this.silenciado = si;
      if (this.volumen) this.volumen.gain.value = si ? 0 : 0.08;
    },
  };

  // Every tone is seen too, on the frame around the screen, sound or no sound: a flash as it starts (a
  // steady mark with reduced motion) that lasts as long as the tone. A flash never starts sooner than a
  // third of a second after the one before (350 ms, so that timers a little early cannot make it four in a
  // second); a tone that comes sooner shows from then on.
  const senal = {
    inicio: -Infinity,
    temporizador: 0,
    muestra(hercios, ms) {
      clearTimeout(this.temporizador);
      if (hercios === 0) return this.apaga();
      if (marco.hasAttribute("data-tono")) return this.dura(ms);
      const espera = this.inicio + 350 - performance.now();
      if (espera > 0) this.temporizador = setTimeout(() => this.enciende(ms), Math.ceil(espera));
      else this.enciende(ms);
    },
    enciende(ms) {
      this.inicio = performance.now();
      marco.setAttribute("data-tono", "");
      this.dura(ms);
    },
    dura(ms) {
      if (ms !== HASTA_EL_SIGUIENTE) this.temporizador = setTimeout(() => this.apaga(), ms);
    },
    apaga() {
      marco.removeAttribute("data-tono");
    },
  };

  function suena(hercios, ms) {
    audio.toca(hercios, ms);
    senal.muestra(hercios, ms);
  }

  return {
    abre: () => audio.abre(),
    // A tone the quiz sent: listed, heard and seen.
    toca(hercios, ms) {
      window.__tonos.push({ hercios, ms });
      if (window.__tonos.length > MAXIMO_TONOS_LISTADOS) window.__tonos.shift();
      suena(hercios, ms);
    },
    calla: () => suena(0, 0),
    silenciado: () => audio.silenciado,
    silencia: (si) => audio.silencia(si),
  };
})();
